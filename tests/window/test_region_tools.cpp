// The map window's region tools as a map maker uses them: the mode keys, a
// shape's preview and Esc, fill, selection with the clipboard, a floating
// paste, moving, pick up, removing an army and the resize dialog. What each
// edit does to the grid is tested on the model; here, that the window turns
// the pointer and the keys into those edits, one step each.
#include "MapWindowFixture.h"

#include "workspace/RegionTools.h"
#include "workspace/ResizeDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpinBox>

using namespace kv;

namespace {

class RegionToolsTest : public MapWindowTest {
protected:
    void SetUp() override {
        MapWindowTest::SetUp();
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win));
        view->setFocus();
        Size(10, 8);
        view->SetZoom(32, {0, 0});
    }
    RegionTools& Tools() { return view->Tools(); }
    QAction* Item(const char* name) { return win->findChild<QAction*>(QLatin1String(name)); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view, static_cast<Qt::Key>(key), mods);
    }
    void Press(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, mods, Centre(x, y));
    }
    void Drag(int x, int y) { Move(view->viewport(), Centre(x, y), Qt::LeftButton); }
    void Release(int x, int y) {
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, Centre(x, y));
    }
    void Click(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(x, y, mods);
        Release(x, y);
    }
    // The kinds of a row of the grid, as letters n, b, s, z.
    static std::string Row(int y, int columns = 10) {
        std::string row;
        for (int x = 1; x <= columns; ++x) {
            row += "?nbsz"[std::min<int>(MapGrid[x][y].kind, 4)];
        }
        return row;
    }
};

TEST_F(RegionToolsTest, KeysPickTheModesAndTheMenuAndToolbarFollow) {
    const struct {
        Qt::Key key;
        ToolMode mode;
        const char* item;
    } cases[] = {{Qt::Key_L, ToolMode::Line, "Cara"},     {Qt::Key_R, ToolMode::Rect, "Obdelnik"},
                 {Qt::Key_O, ToolMode::Outline, "Obrys"}, {Qt::Key_F, ToolMode::Fill, "Vypln"},
                 {Qt::Key_S, ToolMode::Select, "Vyber"},  {Qt::Key_I, ToolMode::Pick, "Kapatko"},
                 {Qt::Key_D, ToolMode::Freehand, "Volne"}};
    for (const auto& c : cases) {
        Key(c.key);
        EXPECT_EQ(Tools().Mode(), c.mode) << c.item;
        EXPECT_TRUE(Item(c.item)->isChecked()) << c.item;
    }
    EXPECT_FALSE(Item("Cara")->isChecked());
    EXPECT_EQ(Item("Obrys")->shortcut(), QKeySequence(Qt::Key_O));
}

TEST_F(RegionToolsTest, AShapeShowsWhileHeldEscDropsItAndTheReleaseDrawsIt) {
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    Key(Qt::Key_O);
    const QImage before = Shown();
    Press(2, 2);
    Drag(6, 5);
    // The preview: the outline's cells look different, the inside does not;
    // nothing is painted yet.
    const QImage held = Shown();
    EXPECT_NE(held.copy(view->CellRect(6, 3)), before.copy(view->CellRect(6, 3)));
    EXPECT_EQ(held.copy(view->CellRect(4, 3)), before.copy(view->CellRect(4, 3)));
    EXPECT_EQ(Row(2), "nnnnnnnnnn");
    // Esc drops the shape and does not close the editor; its release paints nothing.
    QSignalSpy quit(form->Konec1, &QAction::triggered);
    Key(Qt::Key_Escape);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Shown(), before);
    Release(6, 5);
    EXPECT_EQ(Row(2), "nnnnnnnnnn");
    EXPECT_FALSE(form->Zpet1->isEnabled());
    // Drawn for real: the border of walls, one undo step.
    Press(2, 2);
    Drag(6, 5);
    Release(6, 5);
    EXPECT_EQ(Row(1), "nnnnnnnnnn");
    EXPECT_EQ(Row(2), "nzzzzznnnn");
    EXPECT_EQ(Row(3), "nznnnznnnn");
    EXPECT_EQ(Row(5), "nzzzzznnnn");
    EXPECT_TRUE(form->isWindowModified());
    form->Zpet1->trigger();
    EXPECT_EQ(Row(2), "nnnnnnnnnn");
    EXPECT_EQ(Row(5), "nnnnnnnnnn");
    EXPECT_FALSE(form->Zpet1->isEnabled());
}

TEST_F(RegionToolsTest, LineSnapsWithShiftRectangleFillsAndFillFollowsTheTerrain) {
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    Key(Qt::Key_L);
    // From (1, 1) towards (7, 2) with Shift: held to the row.
    Press(1, 1);
    Move(view->viewport(), Centre(7, 2), Qt::LeftButton);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, Centre(7, 2));
    EXPECT_EQ(Row(1), "sssssssnnn");
    EXPECT_EQ(Row(2), "nnnnnnnnnn");
    // A filled rectangle of mud.
    QTest::mouseClick(form->Ibaz, Qt::LeftButton);
    Key(Qt::Key_R);
    Press(9, 7);
    Drag(8, 8);
    Release(8, 8);
    EXPECT_EQ(Row(7), "nnnnnnnbbn");
    EXPECT_EQ(Row(8), "nnnnnnnbbn");
    // Fill: the grass region goes to walls, the rock and the mud stay.
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    Key(Qt::Key_F);
    Click(5, 5);
    EXPECT_EQ(Row(1), "sssssssz"
                      "zz");
    EXPECT_EQ(Row(8), "zzzzzzzbbz");
    // Each shape was one step.
    form->Zpet1->trigger();
    EXPECT_EQ(Row(8), "nnnnnnnbbn");
}

TEST_F(RegionToolsTest, CopyPasteFloatsUntilAClickAndEscDropsIt) {
    MapGrid[2][2].kind = KindSk;
    MapGrid[3][3].unitName = "Chrob\xe1k";
    MapGrid[3][3].unitCount = 25;
    form->RedrawMap();
    Key(Qt::Key_S);
    Press(2, 2);
    Drag(4, 4);
    Release(4, 4);
    ASSERT_TRUE(Tools().Selection());
    EXPECT_EQ(*Tools().Selection(), (kv::CellRect{2, 2, 3, 3}));
    Key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard holds the block in the editor's own type and as JSON text.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/x-kavrel-region+json")));
    EXPECT_TRUE(data->text().contains(QString::fromUtf8("Chrobák"))) << data->text().toStdString();

    // A paste floats under the pointer; Esc drops it without a change.
    Move(view->viewport(), Centre(6, 5));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Tools().Floating());
    const QImage floating = Shown();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Tools().Floating());
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(Shown(), floating);
    EXPECT_EQ(MapGrid[7][6].kind, KindNorm);
    // Again, and a click places it where the pointer went.
    Key(Qt::Key_V, Qt::ControlModifier);
    Move(view->viewport(), Centre(7, 5));
    Click(7, 5);
    EXPECT_FALSE(Tools().Floating());
    EXPECT_EQ(MapGrid[7][5].kind, KindSk);
    EXPECT_EQ(MapGrid[8][6].unitName.view(), "Chrob\xe1k");
    EXPECT_EQ(MapGrid[8][6].unitCount, 25);
    EXPECT_EQ(*Tools().Selection(), (kv::CellRect{7, 5, 3, 3}));
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[7][5].kind, KindNorm);
    EXPECT_EQ(MapGrid[8][6].unitCount, 0);
    EXPECT_EQ(MapGrid[2][2].kind, KindSk); // the source stays
}

TEST_F(RegionToolsTest, PastingTextThatIsNoBlockIsRefusedWithAMessage) {
    QApplication::clipboard()->setText(QStringLiteral("{\"hello\": 1}"));
    SeenBox seen;
    AnswerNextBox(seen);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8("Ve schránce není část mapy")))
        << seen.text.toStdString();
    EXPECT_FALSE(Tools().Floating());
    // The message took the keyboard; back to the map window.
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    // JSON of a block from elsewhere is welcome.
    QApplication::clipboard()->setText(QStringLiteral(
        "{\"kind\": \"kavrel-region\", \"width\": 2, \"height\": 1, \"cells\": [[4, 2]], "
        "\"armies\": []}"));
    Move(view->viewport(), Centre(1, 1));
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(Tools().Floating());
    Click(1, 1);
    EXPECT_EQ(Row(1), "zbnnnnnnnn");
}

TEST_F(RegionToolsTest, DraggingASelectionMovesItsCellsCutAndDeleteClear) {
    MapGrid[2][2].kind = KindSk;
    MapGrid[3][2].unitName = "Mravenec";
    MapGrid[3][2].unitCount = 4;
    form->RedrawMap();
    Key(Qt::Key_S);
    Press(2, 2);
    Drag(3, 2);
    Release(3, 2);
    // Dragged by three columns and a row.
    Press(2, 2);
    Drag(5, 3);
    Release(5, 3);
    EXPECT_EQ(Row(2), "nnnnnnnnnn");
    EXPECT_EQ(Row(3), "nnnnsnnnnn");
    EXPECT_EQ(MapGrid[6][3].unitCount, 4);
    EXPECT_EQ(MapGrid[3][2].unitCount, 0);
    EXPECT_EQ(*Tools().Selection(), (kv::CellRect{5, 3, 2, 1}));
    // Ctrl+X takes it away and into the clipboard.
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Row(3), "nnnnnnnnnn");
    EXPECT_EQ(MapGrid[6][3].unitName.view(), "");
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Mravenec")));
    // Undo: the cut, then the move, one step each.
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[5][3].kind, KindSk);
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[2][2].kind, KindSk);
    EXPECT_EQ(MapGrid[3][2].unitCount, 4);
}

TEST_F(RegionToolsTest, PickUpTakesTheTerrainToolOrTheArmy) {
    MapGrid[4][4].kind = KindSk;
    MapGrid[5][5].unitName = "Vosa";
    MapGrid[5][5].unitCount = 12;
    form->RedrawMap();
    // Ctrl+click in any mode, as a click on the tool's picture.
    Click(4, 4, Qt::ControlModifier);
    EXPECT_EQ(CurrentTool, 3);
    EXPECT_EQ(MapGrid[4][4].kind, KindSk);
    Key(Qt::Key_I);
    Click(5, 5);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("Vosa"));
    EXPECT_EQ(form->ComboHmyz->currentText(), QStringLiteral("12"));
    EXPECT_EQ(CurrentTool, 3);
    Click(1, 1);
    EXPECT_EQ(CurrentTool, 1);
    EXPECT_FALSE(form->Zpet1->isEnabled()); // nothing painted
}

TEST_F(RegionToolsTest, DeleteOverAnArmyRemovesItAndEscWhenIdleClosesAsInTheMainWindow) {
    MapGrid[3][3].unitName = "Vosa";
    MapGrid[3][3].unitCount = 12;
    MapGrid[3][3].kind = KindBaz;
    form->RedrawMap();
    Move(view->viewport(), Centre(3, 3));
    Key(Qt::Key_Delete);
    EXPECT_EQ(MapGrid[3][3].unitCount, 0);
    EXPECT_EQ(MapGrid[3][3].unitName.view(), "");
    EXPECT_EQ(MapGrid[3][3].kind, KindBaz);
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[3][3].unitCount, 12);
    // Nothing being drawn: Esc is the main window's "Konec", which asks
    // about the changed map first.
    QSignalSpy quit(form->Konec1, &QAction::triggered);
    SeenBox seen;
    AnswerNextBox(seen, QStringLiteral("Cancel"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FALSE(seen.text.isEmpty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(RegionToolsTest, ResizeKeepsTheAnchoredSideMovesTheWallAndIsOneStep) {
    // A 10 x 8 map walled all round.
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 8; ++y) {
            MapGrid[x][y].kind = x == 1 || y == 1 || x == 10 || y == 8 ? KindZed : KindNorm;
        }
    }
    MapGrid[5][4].kind = KindSk;
    form->RedrawMap();
    OnNextModal<ResizeDialog>([](ResizeDialog* d) {
        EXPECT_EQ(d->WidthField()->value(), 10);
        EXPECT_EQ(d->HeightField()->value(), 8);
        d->WidthField()->setValue(14);
        d->SetAnchor({2, 1}); // east, centre
        d->WallBox()->setChecked(true);
        d->accept();
    });
    Item("ZmenitVelikost")->trigger();
    EXPECT_EQ(FieldText(form->ComboX), "14");
    EXPECT_EQ(FieldText(form->ComboY), "8");
    EXPECT_EQ(view->Columns(), 14);
    EXPECT_EQ(MapGrid[9][4].kind, KindSk); // four columns east
    EXPECT_EQ(Row(1, 14), "zzzzzzzzzzzzzz");
    EXPECT_EQ(Row(4, 14), "znnnnnnnsnnnnz");
    EXPECT_EQ(Row(8, 14), "zzzzzzzzzzzzzz");
    // One undo: cells and both fields.
    form->Zpet1->trigger();
    EXPECT_EQ(FieldText(form->ComboX), "10");
    EXPECT_EQ(MapGrid[5][4].kind, KindSk);
    EXPECT_EQ(Row(4), "znnnsnnnnz");
    EXPECT_FALSE(form->Zpet1->isEnabled());
    form->Znovu1->trigger();
    EXPECT_EQ(FieldText(form->ComboX), "14");
    EXPECT_EQ(MapGrid[9][4].kind, KindSk);
}

} // namespace
