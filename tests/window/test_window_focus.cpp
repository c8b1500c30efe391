// Where the keyboard and the pointer go: the tab order round the left column,
// the access keys, Return on the push button, the undo keys in the size
// fields, and a stroke that ends when its release can no longer reach the map.
#include "WindowFixture.h"

#include "platform/FieldText.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <set>

using namespace kv;

namespace {

// Keys and focus checks need an active window, as QApplication::focusWidget() is null while the
// application has none. A failed ASSERT_TRUE here leaves only this helper: the failure is
// recorded, but the calling test runs on.
void Activate(TForm1& form) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(WaitFor([&form] { return form.isActiveWindow(); }));
}

// Cells count from 1 and pixels from 0, hence the x - 1. With CellSize 20, cell (2, 1) gives the
// point (30, 10).
QPoint Centre(int x, int y) {
    return {(x - 1) * CellSize + CellSize / 2, (y - 1) * CellSize + CellSize / 2};
}

// A pointer move with no button held, over the map image.
void MoveWithoutButton(TForm1& f, QPoint p) {
    // The event itself says that no button is down, which is what a window sees once a release has
    // gone elsewhere.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), f.Im->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent returns only after the image has handled the move, so an error box raised by it
    // opens and is answered within this call.
    QApplication::sendEvent(f.Im, &move);
}

// Looks at columns and rows 1 to 10 only; a cell painted beyond them would not be counted.
int CellsOf(std::uint8_t kind) {
    int n = 0;
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 10; ++y) {
            n += MapGrid[x][y].kind == kind;
        }
    }
    return n;
}

// Accepts null, so that a lost focus shows up as a failed comparison instead of a crash.
QString Name(const QWidget* w) {
    return w != nullptr ? w->objectName() : QStringLiteral("(none)");
}

} // namespace

TEST_F(WindowTest, TabAndShiftTabGoRoundTheStoredOrderAndNeverIntoTheDescription) {
    form->resize(form->width(), 700); // the whole column in view
    Activate(*form);
    for (const bool service : {false, true}) {
        if (service) {
            form->Panel2DblClick();
        }
        // Built anew in each pass from the 11 fields in view without the service controls; the
        // second pass has 13. The description is a stop in the ring like the others.
        std::vector<QWidget*> order = {form->ComboX,    form->ComboY,    form->ComboBox1,
                                       form->ComboHmyz, form->Edit1,     form->ComboBox2,
                                       form->ComboBox5, form->ComboBox6, form->Memo1,
                                       form->Edit2,     form->ComboBox4};
        if (service) {
            // Button1 goes third, after ComboY, and ComboBox3 last but one, before ComboBox4.
            // Counting the second place from the end keeps it right after the first insertion.
            order.insert(order.begin() + 2, form->Button1);
            order.insert(order.end() - 1, form->ComboBox3);
        }
        const std::size_t n = order.size();
        for (std::size_t i = 0; i < n; ++i) {
            const QString from = Name(order[i]) + (service ? " (service shown)" : "");
            // Focus is set afresh before each key, so one wrong link in the ring fails alone and
            // does not shift the checks after it.
            order[i]->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), order[i]) << from.toStdString();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(Name(QApplication::focusWidget()), Name(order[(i + 1) % n]))
                << "Tab from " << from.toStdString();
            order[i]->setFocus(Qt::OtherFocusReason);
            // Shift+Tab as the window system reports it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            // Adding n first keeps the unsigned index from wrapping below zero: for i = 0 and n =
            // 11 it gives 10, the last field.
            EXPECT_EQ(Name(QApplication::focusWidget()), Name(order[(i + n - 1) % n]))
                << "Shift+Tab from " << from.toStdString();
        }
    }
    // A Tab taken as text by the description would show here and mark the map as changed.
    EXPECT_EQ(form->Memo1->toPlainText(), QString());
    EXPECT_FALSE(form->isWindowModified());
}

TEST_F(WindowTest, TabLeavesTheDescriptionAndItsOwnTabsAsTheyAre) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.XML"));
    const QString out = dir.filePath(QStringLiteral("out.XML"));
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<width>2</width><height>1</height><description>a\tb\r\n\tc\r\n</description><x>");
    file.close();
    form->LoadMap(in);
    form->resize(form->width(), 700);
    Activate(*form);
    form->Memo1->setFocus(Qt::OtherFocusReason);
    // With the cursor at the end, a Tab typed as text would be added to the description, and the
    // modified flag checked below would tell.
    form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(form->Memo1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit2);
    EXPECT_FALSE(form->isWindowModified());
    // The target must be a new file: saving over an existing one asks first, and nothing here
    // answers.
    ASSERT_TRUE(form->SaveMap(out));
    const QByteArray bytes = ReadAll(out);
    EXPECT_TRUE(bytes.contains("<description>a\tb\r\n\tc\r\n")) << bytes.toStdString();
}

TEST_F(WindowTest, EveryMenuItemHasAnAccessKeyOfItsOwn) {
    for (QAction* menu : form->menuBar()->actions()) {
        // One set for each menu, so two menus may share a key. Keys are compared in lower case,
        // and items without an "&", such as separators, are passed over.
        std::set<QChar> keys;
        for (QAction* item : menu->menu()->actions()) {
            const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
            if (amp < 0) {
                continue;
            }
            const QChar key = item->text().at(amp + 1).toLower();
            EXPECT_TRUE(keys.insert(key).second)
                << menu->text().toStdString() << ": " << item->text().toStdString();
        }
    }
    EXPECT_EQ(form->Znovu1->text(), QStringLiteral("Zno&vu"));
}

TEST_F(WindowTest, ReturnEnterAndSpacePressTheFocusedButton) {
    form->resize(form->width(), 700);
    // Brings Button1 into view, without which it could not take the focus asserted below.
    form->Panel2DblClick();
    Activate(*form);
    int presses = 0;
    QObject::connect(form->Button1, &QPushButton::clicked, [&presses] { ++presses; });
    // The button redraws the map: a cell changed behind its back shows after.
    MapGrid[1][1].kind = KindZed;
    form->Button1->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(form->Button1->hasFocus());
    QTest::keyClick(form->Button1, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    // Pixel (5, 5) lies in cell (1, 1). The OR fills the top byte on both sides, so only the
    // colour is compared.
    EXPECT_EQ(form->surface().Pixel(5, 5) | 0xFF000000u, 0xFF000000u); // the wall's black
    QTest::keyClick(form->Button1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(presses, 2);
    QTest::keyClick(form->Button1, Qt::Key_Space);
    EXPECT_EQ(presses, 3);
}

TEST_F(WindowTest, UndoKeysInASizeFieldUndoTheMapsSteps) {
    Activate(*form);
    const auto typeWidth = [this](const QString& text) {
        form->ComboX->setFocus(Qt::OtherFocusReason);
        // Selecting all first makes the typed digits replace the old width instead of joining it.
        form->ComboX->lineEdit()->selectAll();
        Type(form->ComboX, text);
    };
    const auto ctrl = [](Qt::Key key) {
        // The key goes to whichever widget has the focus, so an undo that moved the focus away
        // would break the steps after it.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    };
    // Builds three steps from width 10: width 40, a stroke on (2, 2), width 50. Two typed digits
    // make one step, since the third undo below goes straight from 40 to 10.
    typeWidth(QStringLiteral("40"));
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    QTest::mouseClick(form->Im, Qt::LeftButton, {}, Centre(2, 2));
    typeWidth(QStringLiteral("50"));
    ASSERT_EQ(QApplication::focusWidget(), form->ComboX);
    const struct {
        Qt::Key key;
        const char* width;
        std::uint8_t kind; // of cell (2, 2)
    } steps[] = {
        {Qt::Key_Z, "40", KindSk},   {Qt::Key_Z, "40", KindNorm}, {Qt::Key_Z, "10", KindNorm},
        {Qt::Key_Y, "40", KindNorm}, {Qt::Key_Y, "40", KindSk},   {Qt::Key_Y, "50", KindSk},
    };
    for (const auto& s : steps) {
        ctrl(s.key);
        EXPECT_EQ(form->ComboX->currentText(), QString::fromLatin1(s.width));
        EXPECT_EQ(MapGrid[2][2].kind, s.kind) << s.width;
        EXPECT_EQ(form->Im->width(), form->ComboX->currentText().toInt() * CellSize);
    }
    // The height field alike; the name field keeps its own typing's undo.
    form->ComboY->setFocus(Qt::OtherFocusReason);
    // The redos ended at width 50, so this undo from the height field brings back 40. The undo in
    // the name field further down must leave that 40 alone.
    ctrl(Qt::Key_Z);
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("40"));
    form->Edit1->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(form->Edit1, QStringLiteral("Pole"));
    ctrl(Qt::Key_Z);
    EXPECT_EQ(form->Edit1->text(), QString());
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("40"));
}

// Each way the map can lose a held stroke's release: afterwards a move with
// no button paints nothing, and the next press starts a stroke of its own.
TEST_F(WindowTest, AStrokeEndsWhenItsReleaseCannotReachTheMap) {
    // Stands for another window; only the last case shows it, through the captured reference.
    QWidget other;
    const struct {
        const char* road;
        std::function<void(TForm1&)> take;
    } roads[] = {
        {"the unsaved-changes question",
         [](TForm1& f) {
             SeenBox seen;
             // The answer must be set up before the trigger, which does not return until the
             // question is closed. Cancel keeps the window open for the rest of the round.
             AnswerNextBox(seen, QStringLiteral("Cancel"));
             f.Konec1->trigger();
             EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8("Uložit změny")));
             EXPECT_TRUE(f.isVisible());
         }},
        {"the conversion error's box",
         [](TForm1& f) {
             // "1.5" is no integer, so the next move over the map raises the box. The width goes
             // back to 10 afterwards, as the strokes that follow need a valid one.
             SetFieldText(f.ComboX, "1.5");
             SeenBox seen;
             AnswerNextBox(seen);
             MoveWithoutButton(f, Centre(4, 2));
             EXPECT_EQ(seen.title, QStringLiteral("KV"));
             SetFieldText(f.ComboX, "10");
         }},
        {"a file dialog",
         [](TForm1& f) {
             bool asked = false;
             OnNextModal<QFileDialog>([&asked](QFileDialog* d) {
                 // Proves that the dialog really opened; without it the case could pass with
                 // nothing having interrupted the stroke.
                 asked = true;
                 d->reject();
             });
             f.Uloit1->trigger();
             EXPECT_TRUE(asked);
         }},
        {"the window losing the focus",
         [&other](TForm1& f) {
             other.show();
             other.activateWindow();
             EXPECT_TRUE(WaitFor([&f] { return !f.isActiveWindow(); }));
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        Activate(*form);
        form->Im->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(form->Ibaz, Qt::LeftButton);
        // Pressed and never released: the stroke over (1, 1) and (2, 1) is still held when the
        // case takes over.
        QTest::mousePress(form->Im, Qt::LeftButton, {}, Centre(1, 1));
        QTest::mouseMove(form->Im, Centre(2, 1));
        ASSERT_EQ(CellsOf(KindBaz), 2);
        r.take(*form);
        EXPECT_FALSE(MouseHeld);
        // Were the stroke still alive, these moves would paint cells 3 to 6 of the first row and
        // raise the count above 2.
        for (int x = 3; x <= 6; ++x) {
            MoveWithoutButton(*form, Centre(x, 1));
        }
        EXPECT_EQ(CellsOf(KindBaz), 2);
        // The next press starts its own stroke: one undo takes back only it.
        QTest::mouseClick(form->Isk, Qt::LeftButton);
        // The last case left the other window active, so this one is brought back before the new
        // press.
        Activate(*form);
        QTest::mousePress(form->Im, Qt::LeftButton, {}, Centre(1, 5));
        QTest::mouseRelease(form->Im, Qt::LeftButton, {}, Centre(1, 5));
        ASSERT_EQ(MapGrid[1][5].kind, KindSk);
        form->Zpet1->trigger();
        EXPECT_EQ(MapGrid[1][5].kind, KindNorm);
        EXPECT_EQ(CellsOf(KindBaz), 2);
        // The second undo removes both cells of the interrupted stroke at once: it was closed as
        // one whole step. It also leaves no such cells behind for the next round's count.
        form->Zpet1->trigger();
        EXPECT_EQ(CellsOf(KindBaz), 0);
        other.hide();
    }
}
