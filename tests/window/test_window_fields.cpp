// The drop-down fields as a user drives them: the list position follows the
// shown text, the wheel turns only the focused field, every pick runs the
// change handler once. And the mouse buttons the window's panels and map
// image answer to.
#include "WindowFixture.h"

#include "platform/FieldText.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>

using namespace kv;

namespace {

// Gives `w` the keyboard focus, its window active.
void Focus(TForm1& form, QWidget* w) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w->hasFocus());
}

// Wheel notches over the middle of `over`, up positive, as the platform
// delivers them: to the window, which hands them to the widget under the
// pointer and on to its parents while none takes them.
void Wheel(QWidget* over, int notches) {
    QWidget* top = over->window();
    const QPointF at = over->mapTo(top, QPointF(over->rect().center()));
    QWheelEvent wheel(at, top->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would mark it as the program's own.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(top->windowHandle(), &wheel);
}

// A mouse event as the platform delivers it to `w`.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(w, &event);
}

// Counts the wheel events that reach a widget.
class WheelCounter : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        seen += event->type() == QEvent::Wheel ? 1 : 0;
        return false;
    }
};

// Runs `act`, answering and counting every message box it shows.
int BoxesShownBy(const std::function<void()>& act) {
    int boxes = 0;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->buttons().constFirst()->click();
        }
    });
    answer.start();
    act();
    return boxes;
}

// Opens the field's list as a user does, with Alt+Down.
void OpenList(QComboBox* field) {
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([field] { return field->view()->isVisible(); }));
}

// Picks the highlighted entry of the open list with Return.
void PickFromList(QComboBox* field) {
    QTest::keyClick(field->view(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([field] { return !field->view()->isVisible(); }));
}

// The width field holds `text`, set by the program, over a map drawn
// 10 columns (200 pixels) wide.
void WidthSetTo(TForm1& form, const char* text) {
    SetFieldText(form.ComboX, "10");
    form.RedrawMap();
    SetFieldText(form.ComboX, text);
}

} // namespace

TEST_F(WindowTest, WheelTurnsOnlyTheFocusedFieldFromTheShownValue) {
    WheelCounter beneath;
    form->Panel2->installEventFilter(&beneath);
    const struct {
        bool focused; // else the name field has the focus
        int notches;
        const char* shows;
        int width; // of the map image afterwards
    } cases[] = {
        {false, -1, "10", 200},
        {false, 1, "10", 200},
        {true, -1, "11", 220},
        {true, 1, "9", 180},
    };
    for (const auto& c : cases) {
        WidthSetTo(*form, "10");
        QWidget* focus = c.focused ? static_cast<QWidget*>(form->ComboX) : form->Edit1;
        Focus(*form, focus);
        beneath.seen = 0;
        Wheel(form->ComboX, c.notches);
        const std::string what =
            (c.focused ? "focused, " : "unfocused, ") + std::to_string(c.notches);
        EXPECT_EQ(form->ComboX->currentText(), QString::fromLatin1(c.shows)) << what;
        EXPECT_EQ(form->Im->width(), c.width) << what;
        EXPECT_EQ(QApplication::focusWidget(), focus) << what;
        // An unfocused field lets the wheel go on to the column beneath.
        EXPECT_EQ(beneath.seen > 0, !c.focused) << what;
    }
}

TEST_F(WindowTest, ArrowKeysStepFromTheShownValue) {
    // Right after start the width field's entries came after its text.
    QTest::keyClick(form->ComboX, Qt::Key_Down);
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("11"));
    EXPECT_EQ(form->Im->width(), 220);

    const struct {
        const char* from; // shown and drawn before
        const char* text;
        bool typed; // else set by the program
        Qt::Key key;
        const char* shows;
        int width;
    } cases[] = {
        {"10", "10", false, Qt::Key_Down, "11", 220},
        {"10", "10", false, Qt::Key_Up, "9", 180},
        {"10", "50", false, Qt::Key_PageDown, "51", 1020},
        {"10", "42", false, Qt::Key_PageUp, "41", 820},
        {"10", "7", true, Qt::Key_Down, "8", 160},
        {"10", "100", true, Qt::Key_Up, "99", 1980},
        {"10", "100", false, Qt::Key_Down, "100", 200}, // the last entry: no pick
        {"10", "1", false, Qt::Key_Up, "1", 200},
        // No entry holds the text: Down picks the first one, Up nothing.
        {"10", "abc", false, Qt::Key_Down, "1", 20},
        {"10", "010", false, Qt::Key_Down, "1", 20},
        {"10", "abc", false, Qt::Key_Up, "abc", 200},
        {"1", "abc", false, Qt::Key_Down, "1", 20},
        {"2", "abc", true, Qt::Key_Down, "1", 20},
    };
    for (const auto& c : cases) {
        SetFieldText(form->ComboX, c.from);
        form->RedrawMap();
        if (c.typed) {
            Paste(form->ComboX, QString::fromLatin1(c.text));
        } else {
            SetFieldText(form->ComboX, c.text);
        }
        QTest::keyClick(form->ComboX, c.key);
        const std::string what =
            std::string(c.from) + " -> " + c.text + ", key " + std::to_string(c.key);
        EXPECT_EQ(form->ComboX->currentText(), QString::fromLatin1(c.shows)) << what;
        EXPECT_EQ(form->Im->width(), c.width) << what;
    }
}

TEST_F(WindowTest, TheOpenListHighlightsTheShownValue) {
    const struct {
        const char* text;
        int highlighted; // -1: none
        bool down;       // Down in the list before Return
        const char* picks;
        int width;
    } cases[] = {
        {"37", 36, false, "37", 740}, {"100", 99, false, "100", 2000}, {"37", 36, true, "38", 760},
        {"abc", -1, true, "1", 20},   {"", -1, true, "1", 20},
    };
    for (const auto& c : cases) {
        WidthSetTo(*form, c.text);
        OpenList(form->ComboX);
        QAbstractItemView* list = form->ComboX->view();
        EXPECT_EQ(list->currentIndex().row(), c.highlighted) << c.text;
        EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), c.highlighted < 0 ? 0 : 1)
            << c.text;
        EXPECT_EQ(form->ComboX->currentText(), QString::fromLatin1(c.text)) << c.text;
        if (c.down) {
            QTest::keyClick(list, Qt::Key_Down);
        }
        PickFromList(form->ComboX);
        EXPECT_EQ(form->ComboX->currentText(), QString::fromLatin1(c.picks)) << c.text;
        EXPECT_EQ(form->Im->width(), c.width) << c.text;
    }
}

// The fields become editable without the line edit Qt would make for them:
// their open list must still be the one an editable combo box of the same
// style shows, its items drawn alike, its frame and size the same, both for
// a list that scrolls and for one that does not.
TEST_F(WindowTest, AFieldsOpenListIsTheOneAnEditableComboBoxShows) {
    struct Shown {
        QImage image;
        const char* delegate;
        Qt::ScrollBarPolicy scrolls;
    };
    auto open = [](QComboBox* box) {
        box->showPopup();
        EXPECT_TRUE(WaitFor([box] { return box->view()->isVisible(); }));
        QWidget* list = box->view()->window();
        const Shown shown{list->grab().toImage(), box->itemDelegate()->metaObject()->className(),
                          box->view()->verticalScrollBarPolicy()};
        box->hidePopup();
        EXPECT_TRUE(WaitFor([list] { return !list->isVisible(); }));
        return shown;
    };
    for (QComboBox* field : {form->ComboX, form->ComboBox1, form->ComboBox2}) {
        SCOPED_TRACE(field->objectName().toStdString());
        QComboBox plain(field->parentWidget());
        plain.setEditable(true);
        plain.setStyle(field->style());
        plain.setMaxVisibleItems(field->maxVisibleItems());
        for (int i = 0; i < field->count(); ++i) {
            plain.addItem(field->itemText(i));
        }
        plain.setCurrentIndex(field->currentIndex());
        plain.setGeometry(field->geometry());
        plain.show();
        const Shown expected = open(&plain);
        const Shown actual = open(field);
        EXPECT_STREQ(actual.delegate, expected.delegate);
        EXPECT_EQ(actual.scrolls, expected.scrolls);
        EXPECT_EQ(actual.image.size(), expected.image.size());
        EXPECT_TRUE(actual.image == expected.image);
    }
}

TEST_F(WindowTest, EveryPickByTheUserRunsTheHandlerOnceATextSetByTheProgramNever) {
    // The army size's change runs the height field's handler, which shows
    // one conversion error per run while the height is "1.5".
    SetFieldText(form->ComboY, "1.5");
    QComboBox* field = form->ComboHmyz;
    const struct {
        const char* what;
        std::function<void()> act;
        int runs;
        const char* shows;
    } cases[] = {
        {"set by the program", [&] { SetFieldText(field, "30"); }, 0, "30"},
        {"Down", [&] { QTest::keyClick(field, Qt::Key_Down); }, 1, "31"},
        {"wheel up", [&] { Wheel(field, 1); }, 1, "30"},
        {"a typed digit", [&] { QTest::keyClicks(field, "0"); }, 1, "300"},
        {"Return in the open list",
         [&] {
             OpenList(field);
             PickFromList(field);
         },
         1, "300"},
        {"set by the program", [&] { field->setEditText(QStringLiteral("1000")); }, 0, "1000"},
        {"Down at the last entry", [&] { QTest::keyClick(field, Qt::Key_Down); }, 0, "1000"},
        {"wheel down at the last entry", [&] { Wheel(field, -1); }, 0, "1000"},
        {"set by the program", [&] { SetFieldText(field, "x"); }, 0, "x"},
        {"wheel down on no entry", [&] { Wheel(field, -1); }, 1, "1"},
    };
    for (const auto& c : cases) {
        Focus(*form, field); // the message box took it
        EXPECT_EQ(BoxesShownBy(c.act), c.runs) << c.what;
        EXPECT_EQ(field->currentText(), QString::fromLatin1(c.shows)) << c.what;
    }
}

TEST_F(WindowTest, ListPositionFollowsALoadedMap) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.xml"));
    SetFieldText(form->ComboX, "30");
    SetFieldText(form->ComboY, "7");
    SetFieldText(form->ComboBox2, "8");
    form->SaveMap(path);
    for (QComboBox* f : {form->ComboX, form->ComboY, form->ComboBox2}) {
        SetFieldText(f, f == form->ComboBox2 ? "3" : "10");
    }
    form->LoadMap(path);
    const struct {
        QComboBox* field;
        Qt::Key key;
        const char* shows;
    } cases[] = {
        {form->ComboX, Qt::Key_Down, "31"},
        {form->ComboY, Qt::Key_Up, "6"},
        {form->ComboBox2, Qt::Key_Down, "9"},
    };
    for (const auto& c : cases) {
        QTest::keyClick(c.field, c.key);
        EXPECT_EQ(c.field->currentText(), QString::fromLatin1(c.shows)) << c.shows;
    }
    EXPECT_EQ(form->Im->size(), QSize(620, 120));
}

TEST_F(WindowTest, OnlyTheLeftDoubleClickTogglesTheServicePanel) {
    const struct {
        Qt::MouseButton button;
        bool shown; // the service panel afterwards
    } cases[] = {
        {Qt::RightButton, false}, {Qt::MiddleButton, false}, {Qt::BackButton, false},
        {Qt::LeftButton, true},   {Qt::RightButton, true},   {Qt::MiddleButton, true},
        {Qt::LeftButton, false},
    };
    for (const auto& c : cases) {
        Mouse(form->Panel2, QEvent::MouseButtonDblClick, QPoint(60, 140), c.button, c.button);
        for (QWidget* w : std::initializer_list<QWidget*>{form->Label9, form->Label3,
                                                          form->ComboBox3, form->Button1}) {
            EXPECT_EQ(w->isHidden(), !c.shown) << c.button << " " << w->objectName().toStdString();
        }
    }
}

TEST_F(WindowTest, SideButtonsNeitherPaintNorHoldThePointer) {
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    const struct {
        Qt::MouseButton button;
        bool reported; // paints, and holds the pointer
    } cases[] = {
        {Qt::LeftButton, true},  {Qt::RightButton, true},    {Qt::MiddleButton, true},
        {Qt::BackButton, false}, {Qt::ForwardButton, false},
    };
    for (const auto& c : cases) {
        ClearMap();
        form->StatusBar1->setPanelText(0, QString());
        const auto kind = [&](int x, int y) { return MapGrid[x][y].kind; };
        const std::uint8_t painted = c.reported ? KindZed : KindNorm;
        Mouse(form->Im, QEvent::MouseButtonPress, QPoint(25, 25), c.button, c.button);
        EXPECT_EQ(MouseHeld, c.reported) << c.button;
        EXPECT_EQ(kind(2, 2), painted) << c.button;
        // A move over the image is reported whatever is held.
        Mouse(form->Im, QEvent::MouseMove, QPoint(45, 25), Qt::NoButton, c.button);
        EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("C : 1")) << c.button;
        EXPECT_EQ(kind(3, 2), painted) << c.button;
        // Moves beyond the image come to it only from a button that holds
        // the pointer.
        Mouse(form->Im, QEvent::MouseMove, QPoint(300, 45), Qt::NoButton, c.button);
        EXPECT_EQ(form->StatusBar1->panelText(0),
                  c.reported ? QStringLiteral("P : 2") : QStringLiteral("C : 1"))
            << c.button;
        // A side button's release leaves a held main button held.
        MouseHeld = true;
        Mouse(form->Im, QEvent::MouseButtonRelease, QPoint(300, 45), c.button, Qt::NoButton);
        EXPECT_EQ(MouseHeld, !c.reported) << c.button;
        MouseHeld = false;
    }
}
