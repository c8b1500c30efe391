// Undo and redo in the window: the menu, the keys inside and outside the text
// fields, strokes and size field changes as steps, a new history per map;
// and strokes that leave no cell between two pointer reports.
#include "WindowFixture.h"

#include "platform/FieldText.h"
#include "workspace/Workspace.h"

#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <deque>
#include <set>

using namespace kv;

namespace {

QPoint Centre(int x, int y) {
    return {(x - 1) * CellSize + CellSize / 2, (y - 1) * CellSize + CellSize / 2};
}

// A press on cell `from`, one move straight to cell `to`, the release there.
void Stroke(TForm1& f, QPoint from, QPoint to) {
    QTest::mousePress(f.Im, Qt::LeftButton, {}, from);
    QTest::mouseMove(f.Im, to);
    QTest::mouseRelease(f.Im, Qt::LeftButton, {}, to);
}

// Gives `w` the keyboard focus, its window active.
void Focus(TForm1& form, QWidget* w) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w->hasFocus());
}

// A key with Ctrl (and Shift), through the window's shortcuts, to the
// widget with the focus.
void Ctrl(Qt::Key key, bool shift = false) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key,
                    shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
}

// The map's part of the surface, to compare what is drawn.
QImage MapPicture(const TForm1& f, int columns, int rows) {
    return f.surface().Copy(QRect(0, 0, columns * CellSize + 1, rows * CellSize + 1));
}

QString Text(QWidget* field) {
    if (auto* c = qobject_cast<QComboBox*>(field)) {
        return c->currentText();
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(field)) {
        return m->toPlainText();
    }
    return qobject_cast<QLineEdit*>(field)->text();
}

// The cells of 1..n x 1..n for which `painted` holds.
template <class P> std::set<std::pair<int, int>> Painted(int n, P painted) {
    std::set<std::pair<int, int>> cells;
    for (int x = 1; x <= n; ++x) {
        for (int y = 1; y <= n; ++y) {
            if (painted(MapGrid[x][y])) {
                cells.emplace(x, y);
            }
        }
    }
    return cells;
}

// Whether `cells` join `from` to `to` through shared sides.
bool Joined(const std::set<std::pair<int, int>>& cells, std::pair<int, int> from,
            std::pair<int, int> to) {
    std::set<std::pair<int, int>> seen{from};
    std::deque<std::pair<int, int>> next{from};
    while (!next.empty()) {
        const auto [x, y] = next.front();
        next.pop_front();
        for (const auto& n : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
            if (cells.count(n) != 0 && seen.insert(n).second) {
                next.push_back(n);
            }
        }
    }
    return cells.count(from) != 0 && seen.count(to) != 0;
}

} // namespace

TEST_F(WindowTest, EditMenuFollowsTheFileMenu) {
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Soubor"));
    EXPECT_EQ(menus[1]->text(), QString::fromUtf8("Úpravy"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("Zobrazit")); // the map window's menu
    ASSERT_NE(menus[1]->menu(), nullptr);
    EXPECT_EQ(menus[1]->menu()->actions(), (QList<QAction*>{form->Zpet1, form->Znovu1}));
    EXPECT_EQ(form->Zpet1->text(), QString::fromUtf8("&Zpět"));
    EXPECT_EQ(form->Znovu1->text(), QStringLiteral("Zno&vu"));
    EXPECT_EQ(form->Zpet1->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)});
    EXPECT_EQ(form->Znovu1->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
    // Each is offered only when there is something to undo or redo.
    EXPECT_FALSE(form->Zpet1->isEnabled());
    EXPECT_FALSE(form->Znovu1->isEnabled());
    Stroke(*form, Centre(1, 1), Centre(1, 1)); // norm on norm: no step
    EXPECT_FALSE(form->Zpet1->isEnabled());
    QTest::mouseClick(form->Ibaz, Qt::LeftButton);
    Stroke(*form, Centre(1, 1), Centre(1, 1));
    EXPECT_TRUE(form->Zpet1->isEnabled());
    form->Zpet1->trigger();
    EXPECT_FALSE(form->Zpet1->isEnabled());
    EXPECT_TRUE(form->Znovu1->isEnabled());
}

// The menus and their items are named as in the stored layout, and the window
// holds the items in the menus' order, so that their keys act anywhere in it.
TEST_F(WindowTest, MenuItemsAreNamedAndTheirKeysActInTheWindow) {
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->menu()->objectName(), QStringLiteral("Soubor1"));
    EXPECT_EQ(menus[1]->menu()->objectName(), QStringLiteral("Upravy1"));
    EXPECT_EQ(menus[2]->menu()->objectName(), QStringLiteral("Zobrazit1"));
    const std::pair<QAction*, const char*> items[] = {
        {form->Otevt1, "Otevt1"}, {form->Uloit1, "Uloit1"},
        {form->Konec1, "Konec1"}, {form->Zpet1, "Zpet1"},
        {form->Znovu1, "Znovu1"}, {form->MapWorkspace().MapAction(), "Mapa1"}};
    QList<QAction*> inOrder;
    for (const auto& [item, name] : items) {
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(form->findChild<QAction*>(QLatin1String(name)), item) << name;
        EXPECT_EQ(item->shortcutContext(), Qt::WindowShortcut) << name;
        inOrder.push_back(item);
    }
    EXPECT_EQ(form->actions(), inOrder);
}

TEST_F(WindowTest, KeysUndoAndRedoAStrokeAndItsPicture) {
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    const QImage before = MapPicture(*form, 10, 10);
    Stroke(*form, Centre(2, 2), Centre(6, 4));
    const QImage painted = MapPicture(*form, 10, 10);
    ASSERT_NE(painted, before);
    const auto stroke = Painted(10, [](const MapCell& c) { return c.kind == KindSk; });
    EXPECT_EQ(stroke.size(), 7u);
    // The press gave the map the keyboard.
    EXPECT_TRUE(form->Im->hasFocus());
    struct Key {
        Qt::Key key;
        bool shift;
        std::size_t sk; // cells of rock afterwards
    };
    const Key keys[] = {{Qt::Key_Z, false, 0}, {Qt::Key_Y, false, 7}, {Qt::Key_Z, false, 0},
                        {Qt::Key_Z, true, 7},  {Qt::Key_Y, false, 7},  // nothing left to redo
                        {Qt::Key_Z, false, 0}, {Qt::Key_Z, false, 0}}; // nor to undo
    for (const Key& k : keys) {
        Ctrl(k.key, k.shift);
        QApplication::processEvents();
        EXPECT_EQ(Painted(10, [](const MapCell& c) { return c.kind == KindSk; }).size(), k.sk);
        // The map shows what it holds, and the caption whether that is the
        // map as it started.
        EXPECT_EQ(MapPicture(*form, 10, 10), k.sk == 0 ? before : painted);
        EXPECT_EQ(Caption(*form).endsWith(QLatin1Char('*')), k.sk != 0)
            << Caption(*form).toStdString();
    }
}

TEST_F(WindowTest, AFastDiagonalDragPaintsAConnectedLineWithEachTool) {
    SetFieldText(form->ComboX, "20");
    SetFieldText(form->ComboY, "20");
    form->RedrawMap();
    const struct {
        TPicture* TForm1::*tool;
        bool (*painted)(const MapCell&);
    } tools[] = {
        {&TForm1::Ized, [](const MapCell& c) { return c.kind == KindZed; }},
        {&TForm1::Ihmyz, [](const MapCell& c) { return !c.unitName.empty(); }},
    };
    for (const auto& t : tools) {
        QTest::mouseClick(form.get()->*t.tool, Qt::LeftButton);
        // Corner to corner in one report; the status shows the cell under
        // the pointer, as it was before the move painted it.
        QTest::mousePress(form->Im, Qt::LeftButton, {}, Centre(1, 1));
        QTest::mouseMove(form->Im, Centre(20, 20));
        EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("T : 19"));
        EXPECT_EQ(form->StatusBar1->panelText(1), QString::fromUtf8("bez armády"));
        QTest::mouseRelease(form->Im, Qt::LeftButton, {}, Centre(20, 20));
        const auto cells = Painted(20, t.painted);
        EXPECT_EQ(cells.size(), 39u); // 20 columns and 20 rows, sides shared
        EXPECT_TRUE(Joined(cells, {1, 1}, {20, 20}));
        // One stroke, one step.
        form->Zpet1->trigger();
        EXPECT_TRUE(Painted(20, t.painted).empty());
        EXPECT_FALSE(form->Zpet1->isEnabled());
    }
}

TEST_F(WindowTest, InATextFieldTheKeysUndoItsTyping) {
    form->resize(form->width(), 600); // the memo in view
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    Stroke(*form, Centre(1, 1), Centre(1, 1));
    ASSERT_EQ(MapGrid[1][1].kind, KindZed);
    for (QWidget* field :
         std::initializer_list<QWidget*>{form->Edit1, form->ComboBox1, form->Memo1}) {
        const QString was = Text(field);
        Focus(*form, field);
        QTest::keyClicks(field, QStringLiteral("7"));
        ASSERT_EQ(Text(field), was + "7");
        Ctrl(Qt::Key_Z);
        EXPECT_EQ(Text(field), was) << field->objectName().toStdString();
        Ctrl(Qt::Key_Y);
        EXPECT_EQ(Text(field), was + "7") << field->objectName().toStdString();
        Ctrl(Qt::Key_Z);
        Ctrl(Qt::Key_Z, true);
        EXPECT_EQ(Text(field), was + "7") << field->objectName().toStdString();
        EXPECT_EQ(MapGrid[1][1].kind, KindZed); // the map's step stays
    }
    // A press on the map, one that paints nothing new, takes the keyboard
    // back: the keys undo the stroke.
    Stroke(*form, Centre(1, 1), Centre(1, 1));
    ASSERT_TRUE(form->Im->hasFocus());
    Ctrl(Qt::Key_Z);
    EXPECT_EQ(MapGrid[1][1].kind, KindNorm);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("7"));
}

TEST_F(WindowTest, ASizeFieldChangeIsOneStepWithItsCorrection) {
    // Typed key by key: "1", "15", "150" corrected to "100"; one step.
    form->ComboX->lineEdit()->selectAll();
    Type(form->ComboX, QStringLiteral("150"));
    ASSERT_EQ(form->ComboX->currentText(), QStringLiteral("100"));
    ASSERT_EQ(form->Im->width(), 100 * CellSize);
    form->Zpet1->trigger();
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("10"));
    EXPECT_EQ(form->Im->width(), 10 * CellSize);
    EXPECT_FALSE(form->Zpet1->isEnabled());
    form->Znovu1->trigger();
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("100"));
    EXPECT_EQ(form->Im->width(), 100 * CellSize);

    // A pick from the list is a step of its own, after the one before.
    Focus(*form, form->ComboY);
    QTest::keyClick(form->ComboY, Qt::Key_Down);
    ASSERT_EQ(form->ComboY->currentText(), QStringLiteral("11"));
    form->Zpet1->trigger();
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("10"));
    EXPECT_EQ(form->Im->height(), 10 * CellSize);
    form->Zpet1->trigger();
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("10"));

    // The army size's change corrects a height above 100 as a step of the
    // height; undo sets the text back as it was, without the handler that
    // would correct it again.
    SetFieldText(form->ComboY, "150"); // as a map file can bring
    Focus(*form, form->ComboHmyz);
    QTest::keyClicks(form->ComboHmyz, QStringLiteral("2"));
    ASSERT_EQ(form->ComboY->currentText(), QStringLiteral("100"));
    form->Zpet1->trigger();
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("150"));
    EXPECT_EQ(form->ComboHmyz->currentText(), QStringLiteral("12")); // the field's own text
    EXPECT_TRUE(form->Znovu1->isEnabled());
}

TEST_F(WindowTest, OpeningAMapStartsANewHistorySavingDoesNot) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapa.XML"));
    QTest::mouseClick(form->Ibaz, Qt::LeftButton);
    Stroke(*form, Centre(1, 1), Centre(3, 1));
    form->SaveMap(path);
    const QString saved = Caption(*form);
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[2][1].kind, KindNorm);
    EXPECT_EQ(Caption(*form), saved + QLatin1Char('*')); // no longer the saved map
    form->Znovu1->trigger();
    EXPECT_EQ(MapGrid[2][1].kind, KindBaz);
    EXPECT_EQ(Caption(*form), saved);

    Stroke(*form, Centre(5, 5), Centre(5, 5));
    form->Zpet1->trigger(); // something to redo, and to undo
    form->LoadMap(path);
    EXPECT_FALSE(form->Zpet1->isEnabled());
    EXPECT_FALSE(form->Znovu1->isEnabled());
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[2][1].kind, KindBaz);
    EXPECT_EQ(MapGrid[5][5].kind, KindNorm);
}

TEST_F(WindowTest, EveryUserActionIsAStepOfItsOwnWhateverWasPickedBetween) {
    const auto width = [&](const char* text) {
        Focus(*form, form->ComboX);
        form->ComboX->lineEdit()->selectAll();
        Type(form->ComboX, QString::fromLatin1(text));
    };
    const auto rock = [] {
        return Painted(10, [](const MapCell& c) { return c.kind == KindSk; }).size();
    };
    width("6");
    QTest::mouseClick(form->Isk, Qt::LeftButton); // a tool picked between two changes
    width("8");
    Stroke(*form, Centre(2, 2), Centre(6, 4));
    ASSERT_EQ(rock(), 7u);
    width("3");
    // A press that changes nothing, as the cell is rock already.
    QTest::mouseClick(form->Im, Qt::LeftButton, {}, Centre(2, 2));
    width("5");
    // Another field focused between two changes.
    Focus(*form, form->ComboY);
    width("4");
    ASSERT_EQ(rock(), 7u);

    const struct {
        const char* width;
        std::size_t rock;
    } back[] = {{"5", 7}, {"3", 7}, {"8", 7}, {"8", 0}, {"6", 0}, {"10", 0}};
    for (const auto& state : back) {
        form->Zpet1->trigger();
        EXPECT_EQ(form->ComboX->currentText(), QLatin1String(state.width));
        EXPECT_EQ(rock(), state.rock) << state.width;
    }
    EXPECT_FALSE(form->Zpet1->isEnabled());
    for (auto it = std::rbegin(back) + 1; it != std::rend(back); ++it) {
        form->Znovu1->trigger();
        EXPECT_EQ(form->ComboX->currentText(), QLatin1String(it->width));
        EXPECT_EQ(rock(), it->rock) << it->width;
    }
    form->Znovu1->trigger();
    EXPECT_EQ(form->ComboX->currentText(), QLatin1String("4"));
    EXPECT_FALSE(form->Znovu1->isEnabled());
}
