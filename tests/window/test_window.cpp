/*
 * Drives the map editor's main window through its own widgets and checks the results in the
 * fields, the shared map state (MapGrid, CellSize, CurrentTool) and the drawn pixels. Text reaches
 * a field in two ways: Type and Paste act as the user does and run the change handler, while
 * SetFieldText only changes the text, so a test that needs the picture to match calls RedrawMap
 * after it. Image sizes are cells times CellSize, so 10 columns at 20 pixels give 200. Where an
 * action raises a message box, AnswerNextBox has to be armed before the action.
 */
#include "WindowFixture.h"

#include "platform/Cp1250.h"
#include "platform/FieldText.h"
#include "view/Renderer.h"

#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

using namespace kv;

namespace {
const QRgb Crimson = qRgb(222, 8, 49);

// Forces the alpha byte to opaque, because qRgb builds opaque values and a surface pixel with
// another alpha would fail a comparison although its colour is right.
QRgb At(const TForm1& f, int x, int y) {
    return f.surface().Pixel(x, y) | 0xFF000000u;
}
} // namespace

TEST_F(WindowTest, StartUpState) {
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - bez nazvu"));
    for (QComboBox* c : {form->ComboX, form->ComboY}) {
        EXPECT_EQ(c->currentText(), QStringLiteral("10"));
        // An assertion rather than an expectation, so that items 0 and 99 are read only when they
        // exist.
        ASSERT_EQ(c->count(), 100);
        EXPECT_EQ(c->itemText(0), QStringLiteral("1"));
        EXPECT_EQ(c->itemText(99), QStringLiteral("100"));
    }
    EXPECT_TRUE(form->Inorm->stretch());
    for (TPicture* p : {form->Ibaz, form->Isk, form->Ized, form->Ihmyz}) {
        EXPECT_FALSE(p->stretch());
    }
    EXPECT_EQ(form->StatusBar1->panelText(0), QString());
    EXPECT_EQ(form->StatusBar1->panelText(1), QString());
    // The image shows just the 10 by 10 cells in use, while the surface behind it has room for the
    // full 100 by 100 at 20 pixels each.
    EXPECT_EQ(form->Im->size(), QSize(200, 200));
    EXPECT_EQ(form->surface().size(), QSize(2000, 2000));
    EXPECT_EQ(form->Client->size(), QSize(452, 293));
    // Grass cells with crimson lines between them, white along the top and left.
    EXPECT_EQ(At(*form, 0, 5), qRgb(255, 255, 255));
    EXPECT_EQ(At(*form, 5, 0), qRgb(255, 255, 255));
    // Cells start at multiples of 20, so x = 20 is the line between the first and second columns,
    // and (10, 10) below lies in the middle of the first cell.
    EXPECT_EQ(At(*form, 20, 5), Crimson);
    EXPECT_EQ(At(*form, 5, 20), Crimson);
    const QRgb grass = At(*form, 10, 10);
    EXPECT_GT(qGreen(grass), qRed(grass));
    // The grid counts from 1: columns and rows run from 1 to 100, and cell (x, y) is drawn from
    // pixel ((x - 1) * 20, (y - 1) * 20).
    for (int x = 1; x <= 100; ++x) {
        for (int y = 1; y <= 100; ++y) {
            ASSERT_EQ(MapGrid[x][y].kind, KindNorm);
        }
    }
}

TEST_F(WindowTest, LayoutOfTheControls) {
    // The window places these itself: the panels and the status bar by its
    // resize rule, the image by the map's size.
    const std::pair<QString, QRect> placed[] = {
        {QStringLiteral("Panel1"), {0, 0, 452, 293}},
        {QStringLiteral("Panel2"), {0, 0, 113, 274}},
        {QStringLiteral("Panel3"), {113, 0, 339, 274}},
        {QStringLiteral("StatusBar1"), {0, 274, 452, 19}},
        {QStringLiteral("Im"), {17, 17, 200, 200}},
    };
    // The numbers have to add up: the panels' widths 113 + 339 fill the 452 of the client area,
    // and the panel height 274 plus the status bar's 19 fills its 293.
    for (const auto& [name, geometry] : placed) {
        auto* w = form->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        EXPECT_EQ(w->geometry(), geometry) << name.toStdString();
    }
    // Every other control stands where the stored layout puts it and shows
    // its text.
    QFile file(QStringLiteral(KV_LAYOUT_PATH));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KV_LAYOUT_PATH;
    const QJsonArray rows =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("controls")).toArray();
    QStringList names;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString name = row.value(QLatin1String("name")).toString();
        const std::string shownName = name.toStdString();
        names << name;
        const QJsonArray r = row.value(QLatin1String("rect")).toArray();
        // A row without four numbers gives an empty rectangle here. That is tolerated for the
        // controls in `placed`, whose stored position is not compared, and the size assertion
        // below stops the test for the others.
        const QRect stored =
            r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
        if (name == QLatin1String("Form1")) {
            EXPECT_EQ(form->Client->size(), stored.size()); // the area below the menu bar
            continue;
        }
        auto* w = form->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << shownName;
        if (std::none_of(std::begin(placed), std::end(placed),
                         [&](const auto& p) { return p.first == name; })) {
            ASSERT_EQ(r.size(), 4) << shownName;
            if (auto* l = qobject_cast<QLabel*>(w)) {
                // Labels grow to their text in the stand-in font, never shrink.
                EXPECT_EQ(w->pos(), stored.topLeft()) << shownName;
                EXPECT_EQ(w->height(), stored.height()) << shownName;
                EXPECT_GE(w->width(), stored.width()) << shownName;
                // The second bound catches clipped text: a label could keep its stored width and
                // still be too narrow for what it says in the current font.
                EXPECT_GE(w->width(), l->fontMetrics().horizontalAdvance(l->text())) << shownName;
            } else {
                EXPECT_EQ(w->geometry(), stored) << shownName;
            }
        }
        if (!row.contains(QLatin1String("text"))) {
            continue;
        }
        // Each kind of control keeps its text behind a different accessor, so the type picks the
        // call. A control of a kind not listed is a failure, which keeps a new row in the table
        // from passing unread.
        QString text;
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            text = c->currentText();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            text = e->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            text = m->toPlainText();
        } else {
            ADD_FAILURE() << shownName << " shows no text";
        }
        EXPECT_EQ(text, row.value(QLatin1String("text")).toString()) << shownName;
    }
    // The table holds every control the window names.
    const QWidget* controls[] = {
        form->Panel1,    form->Panel2,    form->Panel3,    form->StatusBar1, form->Im,
        form->Label1,    form->Label2,    form->Label3,    form->Label4,     form->Label5,
        form->Label6,    form->Label7,    form->Label8,    form->Label9,     form->ComboX,
        form->ComboY,    form->ComboHmyz, form->ComboBox1, form->ComboBox2,  form->ComboBox3,
        form->ComboBox4, form->ComboBox5, form->ComboBox6, form->Edit1,      form->Edit2,
        form->GroupBox1, form->Memo1,     form->Button1,   form->Inorm,      form->Ibaz,
        form->Isk,       form->Ized,      form->Ihmyz,     form->InormA,     form->IbazA,
        form->IskA,
    };
    // The loop above went from table to window; this one goes from window to table, so a control
    // left out of the stored layout is noticed too.
    for (const QWidget* w : controls) {
        EXPECT_TRUE(names.contains(w->objectName())) << w->objectName().toStdString();
    }
    // Item lists.
    EXPECT_EQ(form->ComboHmyz->count(), 103);
    // An unbroken list from 1 would have "51" at index 50. The list has gaps, so an entry has to
    // be found by its text and not worked out from its index.
    EXPECT_EQ(form->ComboHmyz->itemText(50), QStringLiteral("52"));
    EXPECT_EQ(form->ComboHmyz->findText(QStringLiteral("82")), -1);
    EXPECT_EQ(form->ComboHmyz->itemText(102), QStringLiteral("1000"));
    EXPECT_EQ(form->ComboBox1->count(), 6);
    EXPECT_EQ(form->ComboBox1->itemText(5), QString::fromUtf8("Šváb"));
    EXPECT_EQ(form->ComboBox2->count(), 10);
    EXPECT_EQ(form->ComboBox4->count(), 50);
    EXPECT_EQ(form->ComboBox3->count(), 38);
    EXPECT_EQ(form->ComboBox3->findText(QStringLiteral("3")), -1);
    EXPECT_EQ(form->ComboBox5->count(), 0);
    for (QComboBox* c : form->findChildren<QComboBox*>()) {
        EXPECT_EQ(c->maxVisibleItems(), 12);
        // Qt gives an editable combo box an inline completer by default. It would add characters
        // to what is typed, and the change handlers would then see text the user never entered.
        EXPECT_EQ(c->completer(), nullptr) << c->objectName().toStdString();
    }
    // Visibility: the service controls start hidden; the limit field shows
    // beside "Limit:" above the hidden Label8; the army pictures never show.
    for (QWidget* w : std::initializer_list<QWidget*>{form->Label9, form->Label3, form->ComboBox3,
                                                      form->Button1}) {
        EXPECT_TRUE(w->isHidden());
    }
    // childAt returns the deepest widget at the point, which may be the line edit inside the combo
    // box, so a descendant counts as a hit as well.
    QWidget* hit = form->Client->childAt(QPoint(60, 245));
    EXPECT_TRUE(hit == form->ComboBox4 || form->ComboBox4->isAncestorOf(hit));
    const QPoint label8 = form->Label8->geometry().center();
    EXPECT_NE(form->Client->childAt(label8), form->Label8);
    // Nor does it show through: the panels above it paint their background.
    const QImage client = form->Client->grab().toImage();
    // One pixel of bare panel serves as the reference colour; any pixel in the strip that differs
    // from it would be part of the covered label showing.
    const QRgb panel = client.pixel(104, 218);
    int shown = 0;
    for (int y = 216; y < 223; ++y) { // above Label6, which starts at 224
        for (int x = 8; x < 32; ++x) {
            shown += client.pixel(x, y) != panel;
        }
    }
    EXPECT_EQ(shown, 0);
    // An empty visible region is a wider condition than being hidden: it also holds for a widget
    // that is covered or clipped. That can change with the window's size, so the check is repeated
    // after the resize.
    for (TPicture* p : {form->InormA, form->IbazA, form->IskA}) {
        EXPECT_TRUE(p->visibleRegion().isEmpty());
    }
    form->resize(1200, 900);
    ASSERT_TRUE(WaitFor([&] { return form->Client->height() > 800; }));
    for (TPicture* p : {form->InormA, form->IbazA, form->IskA}) {
        EXPECT_TRUE(p->visibleRegion().isEmpty());
    }
    // The counter-check: visible regions are really being computed at this size, so the empty ones
    // above mean something.
    EXPECT_FALSE(form->GroupBox1->visibleRegion().isEmpty());
}

// The handler runs on each keystroke, so the image passes through 1 and 15 columns (20 and 300
// pixels). The third digit makes 150, which is cut to the limit of 100, in the field as well as in
// the picture. The height stays at 10 rows throughout.
TEST_F(WindowTest, WidthFieldTypedCharacterByCharacter) {
    form->ComboX->lineEdit()->clear();
    Type(form->ComboX, "1");
    EXPECT_EQ(form->Im->width(), 20);
    Type(form->ComboX, "5");
    EXPECT_EQ(form->Im->width(), 300);
    Type(form->ComboX, "0");
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("100"));
    EXPECT_EQ(form->Im->width(), 2000);
    EXPECT_EQ(form->Im->height(), 200);
}

TEST_F(WindowTest, SizeFieldTexts) {
    // Two outcomes are told apart: a text read as a number above 100 is replaced by "100", and a
    // text that gives no usable size stays as typed with the image untouched. A leading space or
    // plus sign still counts as a number, a trailing space does not.
    const struct {
        const char* typed;
        const char* stays;
        int width; // Im width afterwards; 200 = unchanged
    } cases[] = {
        {" 150", "100", 2000}, {"+150", "100", 2000}, {"150 ", "150 ", 200},
        {"$96", "$96", 200},   {"0", "0", 200},       {"-3", "-3", 200},
        {"", "", 200},         {"abc", "abc", 200},   {"7", "7", 140},
    };
    for (const auto& c : cases) {
        SetFieldText(form->ComboX, "10");
        // Brings the image back to 200 pixels, since SetFieldText alone leaves it as the previous
        // case drew it. Without this the "150 " case would find the 2000 left by "+150".
        form->RedrawMap();
        Paste(form->ComboX, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->ComboX->currentText(), QString::fromLatin1(c.stays)) << c.typed;
        EXPECT_EQ(form->Im->width(), c.width) << c.typed;
    }
}

TEST_F(WindowTest, PickingFromTheListRunsTheHandlerOnce) {
    SetFieldText(form->ComboY, "100");
    form->ComboY->setCurrentIndex(99);
    SetFieldText(form->ComboY, "10"); // the image still shows 10 rows
    form->ComboY->setEditText(QStringLiteral("100"));
    // Stands for the user's pick. The entry's text is put in the field first, because the handler
    // reads the field; setting it draws nothing, so the 100 rows of 20 pixels come from this
    // signal.
    emit form->ComboY->activated(99);
    EXPECT_EQ(form->Im->height(), 2000);
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("100"));
}

TEST_F(WindowTest, ConversionErrorReachesTheErrorDisplay) {
    SeenBox seen;
    // Armed before the paste: the box is modal, and the paste does not return until it has been
    // answered.
    AnswerNextBox(seen);
    Paste(form->ComboY, "1.5");
    EXPECT_EQ(seen.title, QStringLiteral("KV"));
    EXPECT_EQ(seen.text, QStringLiteral("'1.5' is not a valid integer value."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("1.5"));
    EXPECT_EQ(form->Im->height(), 200); // nothing redrawn
}

TEST_F(WindowTest, ArmySizeChangeRedrawsAndLeavesCells) {
    MapGrid[3][3].kind = KindZed; // drawn only by a full redraw
    Paste(form->ComboHmyz, "abc");
    EXPECT_EQ(form->ComboHmyz->currentText(), QStringLiteral("abc"));
    // Cell (3, 3) covers pixels 40 to 59 both ways, so (45, 45) lies inside it. Writing to MapGrid
    // draws nothing by itself, so black here proves that the change redrew the map even though
    // "abc" is no number.
    EXPECT_EQ(At(*form, 45, 45), qRgb(0, 0, 0)); // the wall interior
    EXPECT_EQ(MapGrid[3][3].kind, KindZed);
}

// The handler takes off the last character of the text, not the one just typed. With the cursor
// after the 1 in "10", typing x makes "1x0", and the 0 is what goes. A text such as "2.5" is kept,
// and an empty field is left empty.
TEST_F(WindowTest, SpeedFieldDropsTheLastCharacter) {
    Type(form->ComboBox2, "x");
    EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("3"));
    Paste(form->ComboBox2, "2.5");
    EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("2.5"));
    SetFieldText(form->ComboBox2, "10");
    form->ComboBox2->lineEdit()->setCursorPosition(1);
    Type(form->ComboBox2, "x");
    EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("1x"));
    form->ComboBox2->lineEdit()->selectAll();
    QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(form->ComboBox2->currentText(), QString());
    // A paste replaces the whole text at once: one character goes.
    Paste(form->ComboBox2, QStringLiteral("abc"));
    EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("ab"));
}

TEST_F(WindowTest, ZoomField) {
    // Ten cells of 8 pixels give the 80 expected on each side.
    Paste(form->ComboBox3, "8");
    EXPECT_EQ(CellSize, 8);
    EXPECT_EQ(form->Im->size(), QSize(80, 80));
    SeenBox seen;
    AnswerNextBox(seen);
    form->ComboBox3->lineEdit()->selectAll();
    QTest::keyClick(form->ComboBox3->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(seen.text, QStringLiteral("'' is not a valid integer value."));
    EXPECT_EQ(CellSize, 8);
    // These convert to integers, but lie outside the range accepted for a cell size, so both the
    // cell size and the picture keep their last good values.
    for (const char* out : {"0", "-5", "65536"}) {
        Paste(form->ComboBox3, out);
        EXPECT_EQ(CellSize, 8) << out;
        EXPECT_EQ(form->Im->size(), QSize(80, 80)) << out;
    }
    // With the width empty the picture waits, but the cell size is taken.
    SetFieldText(form->ComboX, "");
    Paste(form->ComboBox3, "2");
    EXPECT_EQ(CellSize, 2);
    // Ten cells of 2 pixels would make 20, so 80 shows that the picture was not redrawn.
    EXPECT_EQ(form->Im->size(), QSize(80, 80));
}

TEST_F(WindowTest, ServicePanelToggledByDoubleClickOnTheColumnOnly) {
    QTest::mouseDClick(form->Panel2, Qt::LeftButton, {}, QPoint(60, 140));
    for (QWidget* w : std::initializer_list<QWidget*>{form->Label9, form->Label3, form->ComboBox3,
                                                      form->Button1}) {
        EXPECT_FALSE(w->isHidden());
    }
    // A double click on a label does not reach the column's handler.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5),
                    form->Label1->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // Qt passes a mouse event that a widget ignores on to its parent. If this one got through to
    // the column, it would toggle the panel a second time and Label9 would be hidden again.
    QApplication::sendEvent(form->Label1, &dbl);
    EXPECT_FALSE(form->Label9->isHidden());
    QTest::mouseDClick(form->Panel2, Qt::LeftButton, {}, QPoint(60, 140));
    EXPECT_TRUE(form->Label9->isHidden());
    EXPECT_TRUE(form->Button1->isHidden());
}

// The stretched picture marks the current tool, so choosing one has to release the one before.
// Inorm is checked among the others because it is the one stretched at start.
TEST_F(WindowTest, ToolClicksStretchTheSelectedPicture) {
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    EXPECT_EQ(CurrentTool, 3);
    EXPECT_TRUE(form->Isk->stretch());
    for (TPicture* p : {form->Inorm, form->Ibaz, form->Ized, form->Ihmyz}) {
        EXPECT_FALSE(p->stretch());
    }
    QTest::mouseClick(form->Ihmyz, Qt::LeftButton);
    EXPECT_EQ(CurrentTool, 5);
    EXPECT_TRUE(form->Ihmyz->stretch());
}

TEST_F(WindowTest, EscEndsTheProgramAlsoFromATextField) {
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

namespace {
// Kept outside the test because Qt's message handler is a plain function pointer and cannot
// capture a local list.
QStringList destroyMessages;
void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    destroyMessages << text;
}
} // namespace

TEST_F(WindowTest, DestroyingTheWindowDisconnectsItsHandlersQuietly) {
    destroyMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    // The window is destroyed between installing the recorder and restoring the previous handler,
    // so the list holds only what Qt reports during the destruction.
    form.reset();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(destroyMessages.isEmpty()) << destroyMessages.join('\n').toStdString();
}

TEST_F(WindowTest, EscClosingAnOpenListOrMenuOnlyClosesIt) {
    const std::function<void()> openers[] = {
        [&] { form->ComboBox1->showPopup(); },
        [&] {
            // popup returns at once, where exec would block until the menu closed and the Escape
            // below would never be sent.
            form->menuBar()->actions().constFirst()->menu()->popup(
                form->mapToGlobal(QPoint(5, 25)));
        },
    };
    for (const auto& open : openers) {
        open();
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        // Through the window system, where shortcuts are matched.
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        // Escape in the window itself closes it, so the key must be used up by the popup and not
        // reach the window's own handling as well.
        EXPECT_TRUE(form->isVisible());
    }
}

// A newline at the very end adds no empty line, but one at the start does, and an empty memo gives
// no lines at all rather than one empty line.
TEST_F(WindowTest, MemoLinesAreTheDisplayedLines) {
    form->Memo1->setPlainText(QStringLiteral("A\nB"));
    EXPECT_EQ(form->MemoLines(), (std::vector<std::string>{"A", "B"}));
    form->Memo1->setPlainText(QStringLiteral("A\n"));
    EXPECT_EQ(form->MemoLines(), (std::vector<std::string>{"A"}));
    form->Memo1->setPlainText(QStringLiteral("\nA"));
    EXPECT_EQ(form->MemoLines(), (std::vector<std::string>{"", "A"}));
    form->Memo1->setPlainText(QString());
    EXPECT_TRUE(form->MemoLines().empty());
    // A paragraph wider than the memo is several lines, the words kept whole.
    form->Memo1->setPlainText(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta"));
    const auto lines = form->MemoLines();
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
        joined += l;
        // The space at which a line wraps stays at the end of that line. So no line starts with a
        // space, and joining the lines without a separator gives back the original text.
        EXPECT_NE(l.front(), ' ');
    }
    EXPECT_EQ(joined, "alpha beta gamma delta epsilon zeta eta theta");
    // The same lines the memo lays out once it is on screen.
    form->resize(600, 700);
    // The first block is enough, because the text has no newline and is therefore a single
    // paragraph.
    const QTextLayout* shown = form->Memo1->document()->firstBlock().layout();
    // Waits for the layout as well as the size: lineCount is 0 until the paragraph has been laid
    // out, and comparing earlier would fail for that reason alone.
    ASSERT_TRUE(WaitFor([&] { return form->Client->height() > 600 && shown->lineCount() > 0; }));
    ASSERT_EQ(shown->lineCount(), static_cast<int>(lines.size()));
    EXPECT_EQ(form->MemoLines(), lines);
}
