// The map window beside the main one: opened by "Zobrazit" -> "Mapa" (F2),
// the same map shown live both ways, scrolling and zooming around the
// pointer, the army marks and tooltips, strokes through the main window's
// painting and history, the overview and the army list.
#include "MapWindowFixture.h"

#include "platform/FieldText.h"
#include "workspace/ArmyPanel.h"
#include "workspace/MapView.h"
#include "workspace/MapWindow.h"
#include "workspace/Overview.h"
#include "workspace/Workspace.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace kv;

TEST_F(MapWindowTest, OpensByF2KeepsItsPlaceAndFollowsTheCaption) {
    EXPECT_EQ(form->MapWorkspace().MapAction()->text(), QStringLiteral("&Mapa"));
    EXPECT_EQ(Caption(*win), QStringLiteral("Mapa - bez nazvu"));
    // A change shows in both captions.
    QTest::mouseClick(form->Ibaz, Qt::LeftButton);
    Stroke(Centre(2, 2), Centre(2, 2));
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(Caption(*win), QStringLiteral("Mapa - bez nazvu*"));
    // Closed and opened again: the same window, its zoom kept; nothing else changes.
    view->SetZoom(32, {0, 0});
    win->close();
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(MapGrid[2][2].kind, KindBaz);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(form->MapWorkspace().Window(), win);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(view->Zoom(), 32);
}

TEST_F(MapWindowTest, ChangesShowInBothWindowsAtOnce) {
    const QImage grass = ShownCell(3, 3);
    ASSERT_EQ(ScreenCell(3, 3), grass);
    // Painted in the main window: the map window shows it.
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    QTest::mousePress(form->Im, Qt::LeftButton, {}, MainCentre(3, 3));
    QTest::mouseRelease(form->Im, Qt::LeftButton, {}, MainCentre(3, 3));
    const QImage rock = ShownCell(3, 3);
    EXPECT_NE(rock, grass);
    EXPECT_EQ(ScreenCell(3, 3), rock);
    // Painted in the map window: the main window's map shows it.
    const QImage mainBefore =
        form->surface().Copy(QRect(CellSize * 4 + 1, CellSize + 1, CellSize, CellSize));
    Stroke(Centre(5, 2), Centre(5, 2));
    EXPECT_EQ(MapGrid[5][2].kind, KindSk);
    EXPECT_NE(form->surface().Copy(QRect(CellSize * 4 + 1, CellSize + 1, CellSize, CellSize)),
              mainBefore);
    EXPECT_EQ(ScreenCell(5, 2), rock);
    // A new size in the main window: the map window's map follows.
    Size(12, 7);
    EXPECT_EQ(view->Columns(), 12);
    EXPECT_EQ(view->Rows(), 7);
    // An undo shows in both.
    form->Zpet1->trigger();
    EXPECT_EQ(MapGrid[5][2].kind, KindNorm);
    EXPECT_EQ(ScreenCell(5, 2), grass);
}

TEST_F(MapWindowTest, ScrollsWhenTheMapIsLargerThanTheView) {
    Size(10, 10);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    Size(100, 100);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 100 * 20 - view->viewport()->width());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 100 * 20 - view->viewport()->height());
    // The wheel scrolls down, Shift+wheel sideways.
    Wheel({50, 50}, -120, Qt::NoModifier);
    EXPECT_EQ(view->verticalScrollBar()->value(), 60);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    Wheel({50, 50}, -120, Qt::ShiftModifier);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 60);
    // The bottom-right cell is in reach.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const auto corner =
        view->CellAt(QPoint(view->viewport()->width() - 1, view->viewport()->height() - 1));
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(corner->x, 100);
    EXPECT_EQ(corner->y, 100);
}

TEST_F(MapWindowTest, CtrlWheelZoomsAroundThePointer) {
    Size(100, 100);
    view->horizontalScrollBar()->setValue(700);
    view->verticalScrollBar()->setValue(500);
    const QPoint at(333, 222);
    const auto before = view->CellAt(at);
    ASSERT_TRUE(before.has_value());
    for (const int turn : {120, 120, -120, -120, -120, -120}) {
        const int zoom = view->Zoom();
        Wheel(at, turn, Qt::ControlModifier);
        EXPECT_EQ(view->Zoom(), turn > 0 ? ZoomStepUp(zoom) : ZoomStepDown(zoom));
        const auto after = view->CellAt(at);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->x, before->x) << "zoom " << view->Zoom();
        EXPECT_EQ(after->y, before->y) << "zoom " << view->Zoom();
    }
    // The main window's zoom is another thing.
    EXPECT_EQ(CellSize, 20);
}

TEST_F(MapWindowTest, ZoomKeysStepFitAndReset) {
    Size(100, 100);
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view->Zoom(), 24);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view->Zoom(), 16);
    // Fit: the whole map in the view, and no cell size larger does that.
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->Zoom(), 4);
    EXPECT_EQ(view->VisibleMapRect(), QRect(0, 0, 400, 400));
    QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(view->Zoom(), 20);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    }
    EXPECT_EQ(view->Zoom(), MinZoom);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    }
    EXPECT_EQ(view->Zoom(), MaxZoom);
    // G: the grid lines go, and come back.
    const CellPos seen = *view->CellAt(view->viewport()->rect().center());
    const QImage lined = ShownCell(seen.x, seen.y);
    QTest::keyClick(view, Qt::Key_G);
    EXPECT_FALSE(view->GridLines());
    EXPECT_NE(ShownCell(seen.x, seen.y), lined);
    QTest::keyClick(view, Qt::Key_G);
    EXPECT_EQ(ShownCell(seen.x, seen.y), lined);
}

TEST_F(MapWindowTest, PanningWithTheMiddleButtonPaintsNothing) {
    Size(100, 100);
    view->horizontalScrollBar()->setValue(300);
    view->verticalScrollBar()->setValue(300);
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, QPoint(200, 200));
    Move(view->viewport(), QPoint(150, 120), Qt::MiddleButton);
    QTest::mouseRelease(view->viewport(), Qt::MiddleButton, {}, QPoint(150, 120));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 350);
    EXPECT_EQ(view->verticalScrollBar()->value(), 380);
    EXPECT_FALSE(form->Zpet1->isEnabled());
    // Space held: a left drag pans too.
    view->setFocus();
    QTest::keyPress(view, Qt::Key_Space);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(200, 200));
    Move(view->viewport(), QPoint(240, 200), Qt::LeftButton);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(240, 200));
    QTest::keyRelease(view, Qt::Key_Space);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 310);
    EXPECT_FALSE(form->Zpet1->isEnabled());
    // The middle button during a stroke starts no pan, and the left button's
    // release ends the stroke: a move after it paints nothing.
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    const QPoint from = Centre(20, 20);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, from);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseRelease(view->viewport(), Qt::MiddleButton, {}, from);
    Move(view->viewport(), Centre(25, 20));
    EXPECT_EQ(MapGrid[20][20].kind, KindZed);
    EXPECT_EQ(MapGrid[21][20].kind, KindNorm);
    EXPECT_TRUE(form->isWindowModified()); // the stroke ended
}

TEST_F(MapWindowTest, ArmiesShowTheirSpeciesColourAndFromSixteenPixelsTheirCount) {
    MapGrid[2][2].unitName = "Chrob\xE1k";
    MapGrid[2][2].unitCount = 25;
    MapGrid[4][2].unitName = "Chrob\xE1k";
    MapGrid[4][2].unitCount = 7;
    MapGrid[6][2].unitName = "Vosi\xE8ka";
    MapGrid[6][2].unitCount = 25;
    form->RedrawMap();
    // The same species the same colour, another species another.
    auto markColour = [&](int x, int y) {
        return Shown().pixel(view->CellRect(x, y).center() - QPoint(0, 4));
    };
    EXPECT_EQ(markColour(2, 2), markColour(4, 2));
    EXPECT_NE(markColour(2, 2), markColour(6, 2));
    EXPECT_NE(markColour(2, 2), ShownCell(3, 3).pixel(10, 6)); // not the grass
    // At 20 pixels the counts differ; below 16 only the species shows.
    EXPECT_NE(ShownCell(2, 2), ShownCell(4, 2));
    view->SetZoom(12, {0, 0});
    EXPECT_EQ(ShownCell(2, 2), ShownCell(4, 2));
    EXPECT_NE(ShownCell(2, 2), ShownCell(6, 2));
    // Even at the smallest size an army is seen.
    view->SetZoom(MinZoom, {0, 0});
    EXPECT_NE(ShownCell(2, 2), ShownCell(3, 2));
}

TEST_F(MapWindowTest, TooltipAndStatusBarNameTheCellUnderThePointer) {
    MapGrid[12][7].unitName = "Chrob\xE1k";
    MapGrid[12][7].unitCount = 25;
    Size(20, 20);
    EXPECT_EQ(view->CellToolTip(12, 7),
              QString::fromUtf8("sloupec 12, řádek 7 (L : 6) – 25 × Chrobák"));
    EXPECT_EQ(view->CellToolTip(1, 1), QString::fromUtf8("sloupec 1, řádek 1 (A : 0)"));
    Move(view->viewport(), Centre(12, 7));
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("L : 6"));
    EXPECT_EQ(form->StatusBar1->panelText(1), QString::fromUtf8("25 x Chrobák"));
}

TEST_F(MapWindowTest, AStrokeSavesAsTheSameStrokeInTheMainWindowWould) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Size(20, 15);
    view->SetZoom(32, {0, 0}); // another cell size than the main window's
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    Stroke(Centre(2, 3), Centre(9, 7));
    QTest::mouseClick(form->Ihmyz, Qt::LeftButton);
    Stroke(Centre(12, 2), Centre(15, 2));
    const QString viaMapWindow = dir.filePath(QStringLiteral("a.xml"));
    ASSERT_TRUE(form->SaveMap(viaMapWindow));

    kv::ClearMap();
    form->RedrawMap();
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    QTest::mousePress(form->Im, Qt::LeftButton, {}, MainCentre(2, 3));
    Move(form->Im, MainCentre(9, 7), Qt::LeftButton);
    QTest::mouseRelease(form->Im, Qt::LeftButton, {}, MainCentre(9, 7));
    QTest::mouseClick(form->Ihmyz, Qt::LeftButton);
    QTest::mousePress(form->Im, Qt::LeftButton, {}, MainCentre(12, 2));
    Move(form->Im, MainCentre(15, 2), Qt::LeftButton);
    QTest::mouseRelease(form->Im, Qt::LeftButton, {}, MainCentre(15, 2));
    const QString viaMainWindow = dir.filePath(QStringLiteral("b.xml"));
    ASSERT_TRUE(form->SaveMap(viaMainWindow));
    EXPECT_EQ(ReadAll(viaMapWindow), ReadAll(viaMainWindow));
    EXPECT_TRUE(ReadAll(viaMapWindow).contains("<t>3</t>")); // walls
    EXPECT_TRUE(ReadAll(viaMapWindow).contains("<u>Beru\x9Aka</u><c>1</c>"));
}

TEST_F(MapWindowTest, AStrokeIsOneStepUndoneByTheKeysOfEitherWindow) {
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    Stroke(Centre(1, 1), Centre(6, 1));
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    for (int x = 1; x <= 6; ++x) {
        EXPECT_EQ(MapGrid[x][1].kind, KindNorm) << x;
    }
    EXPECT_FALSE(form->Zpet1->isEnabled()); // the whole stroke was one step
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(MapGrid[6][1].kind, KindSk);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Im->setFocus();
    QTest::keyClick(form->Im, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MapGrid[6][1].kind, KindNorm);
}

TEST_F(MapWindowTest, OverviewOutlinesTheViewAndMovesIt) {
    Size(100, 100);
    Overview* glance = win->Glance();
    EXPECT_EQ(glance->Scale(), 2);
    EXPECT_EQ(glance->Picture().size(), QSize(200, 200));
    // 600 x 400 pixels of a 2000 x 2000 map at the top left: 60 x 40 pixels.
    EXPECT_EQ(glance->Outline(), QRect(0, 0, 60, 40));
    // A click centres the view on the map's middle.
    QTest::mouseClick(glance, Qt::LeftButton, {}, QPoint(1 + 100, 1 + 100));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 1000 - 300 + 5);
    EXPECT_EQ(glance->Outline(), QRect(QPoint(70, 80), QPoint(130, 120)));
    // A cell painted shows in the overview as it is.
    const QRgb grass = glance->Picture().pixel(0, 0);
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    Stroke(Centre(50, 50), Centre(50, 50));
    EXPECT_NE(glance->Picture().pixel(98, 98), grass);
    EXPECT_EQ(glance->Picture().pixel(96, 98), grass);
    // "Přehled" hides it.
    win->OverviewAction()->trigger();
    EXPECT_FALSE(glance->isVisible());
}

TEST_F(MapWindowTest, ArmyListFiltersShowsAndLendsItsArmy) {
    Size(30, 30);
    MapGrid[12][7].unitName = "Chrob\xE1k";
    MapGrid[12][7].unitCount = 25;
    MapGrid[3][20].unitName = "Vosi\xE8ka";
    MapGrid[3][20].unitCount = 140;
    MapGrid[40][40].unitName = "Mimo"; // beyond the map's size
    MapGrid[40][40].unitCount = 1;
    form->RedrawMap();
    win->ArmiesAction()->trigger();
    ArmyPanel* list = win->Armies();
    ASSERT_TRUE(list->isVisible());
    QTableView* table = list->Table();
    ASSERT_EQ(table->model()->rowCount(), 2);
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < ArmyPanel::Columns; ++c) {
            cells << table->model()->index(r, c).data().toString();
        }
        return cells.join(QLatin1Char('|'));
    };
    // Sorted by row, then by count when its header is clicked.
    EXPECT_EQ(row(0), QString::fromUtf8("Chrobák|25|12|7|L : 6"));
    EXPECT_EQ(row(1), QString::fromUtf8("Vosička|140|3|20|C : 19"));
    table->sortByColumn(ArmyPanel::Count, Qt::DescendingOrder);
    EXPECT_EQ(row(0), QString::fromUtf8("Vosička|140|3|20|C : 19"));
    // The list follows the map.
    MapGrid[12][7].unitCount = 26;
    form->RedrawMap();
    ASSERT_TRUE(WaitFor([&] { return row(1).startsWith(QString::fromUtf8("Chrobák|26")); }));
    // The filter.
    QTest::keyClicks(list->Filter(), QStringLiteral("vos"));
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(row(0), QString::fromUtf8("Vosička|140|3|20|C : 19"));
    // A double click brings the army's cell into the view and flashes it.
    view->SetZoom(64, {0, 0});
    EXPECT_FALSE(view->viewport()->rect().contains(view->CellRect(3, 20)));
    const QModelIndex first = table->model()->index(0, 0);
    const QPoint at = table->visualRect(first).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(view->viewport()->rect().contains(view->CellRect(3, 20)));
    EXPECT_TRUE(view->Flashing());
    // "Použít": the species and the count go into the fields as typed, so the
    // count's handler runs (it cuts a height beyond 100).
    SetFieldText(form->ComboY, "150");
    table->selectRow(0);
    ASSERT_TRUE(list->UseButton()->isEnabled());
    QTest::mouseClick(list->UseButton(), Qt::LeftButton);
    EXPECT_EQ(form->ComboBox1->currentText(), QString::fromUtf8("Vosička"));
    EXPECT_EQ(form->ComboHmyz->currentText(), QStringLiteral("140"));
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("100"));
}
