#include "WindowFixture.h"

#include "platform/Cp1250.h"
#include "platform/FieldText.h"
#include "view/Renderer.h"

using namespace kv;

namespace {

QRgb At(const TForm1& f, int x, int y) {
    return f.surface().Pixel(x, y) | 0xFF000000u;
}

// Press at the centre of cell (x, y) and release there.
void ClickCell(TForm1& f, int x, int y) {
    const QPoint p((x - 1) * CellSize + CellSize / 2, (y - 1) * CellSize + CellSize / 2);
    QTest::mousePress(f.Im, Qt::LeftButton, {}, p);
    QTest::mouseRelease(f.Im, Qt::LeftButton, {}, p);
}

// Whether the square of cell (x, y) shows the army mark's pale yellow.
bool ShowsArmyMark(const TForm1& f, int x, int y) {
    for (int py = (y - 1) * CellSize + 1; py <= y * CellSize; ++py) {
        for (int px = (x - 1) * CellSize + 1; px <= x * CellSize; ++px) {
            if (At(f, px, py) == qRgb(255, 255, 128)) {
                return true;
            }
        }
    }
    return false;
}

// A pointer move over the map image, delivered to it wherever the point lies
// (the window may be smaller than the image).
void MoveOver(TForm1& f, QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), f.Im->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.Im, &move);
}

// A click at a point of the map image, delivered to it wherever the point
// lies (the window may be smaller than the image).
void ClickOver(TForm1& f, QPoint p) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(p), f.Im->mapToGlobal(QPointF(p)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f.Im, &click);
    }
}

} // namespace

TEST_F(WindowTest, TerrainToolsSetOnlyTheKind) {
    const struct {
        TPicture* TForm1::*tool;
        std::uint8_t kind;
    } tools[] = {{&TForm1::Ibaz, 2}, {&TForm1::Isk, 3}, {&TForm1::Ized, 4}, {&TForm1::Inorm, 1}};
    MapGrid[2][2].unitName = "Kom\xE1r";
    MapGrid[2][2].unitCount = 7;
    for (const auto& t : tools) {
        QTest::mouseClick(form.get()->*t.tool, Qt::LeftButton);
        ClickCell(*form, 2, 2);
        EXPECT_EQ(MapGrid[2][2].kind, t.kind);
        EXPECT_EQ(MapGrid[2][2].unitName.view(), "Kom\xE1r");
        EXPECT_EQ(MapGrid[2][2].unitCount, 7);
        // The army picture on terrain, the plain wall on a wall.
        EXPECT_EQ(ShowsArmyMark(*form, 2, 2), t.kind != 4) << int(t.kind);
    }
    EXPECT_FALSE(MouseHeld);
}

TEST_F(WindowTest, ArmyTool) {
    QTest::mouseClick(form->Ihmyz, Qt::LeftButton);
    MapGrid[4][1].kind = KindZed;
    ClickCell(*form, 4, 1); // a wall takes no army
    EXPECT_TRUE(MapGrid[4][1].unitName.empty());

    struct Case {
        const char* name;
        const char* count;
        const char* storedName;
        int storedCount;
        bool drawn;
    };
    const Case cases[] = {
        {"Beruška", "1",
         "Beru\x9A"
         "ka",
         1, true},
        {"Chroustkovec", "5", "Chroustkov", 5, true}, // ten characters kept
        {"Komár", "0", "Kom\xE1r", 0, true},
        {"Vosička", "abc", "Vosi\xE8ka", 9, false}, // the old count stays
        {"Hovado", "70000", "Hovado", 4464, true},
        {"Šváb", "-1",
         "\x8Av\xE1"
         "b",
         65535, true},
        {"", "3", "", 3, true},
    };
    for (const Case& c : cases) {
        MapGrid[1][1].unitCount = 9;
        MapGrid[1][1].unitName = "old";
        SetFieldText(form->ComboBox1, ToCp1250(QString::fromUtf8(c.name)));
        SetFieldText(form->ComboHmyz, c.count);
        ClickCell(*form, 1, 1);
        EXPECT_EQ(MapGrid[1][1].unitName.view(), c.storedName) << c.name;
        EXPECT_EQ(MapGrid[1][1].unitCount, c.storedCount) << c.name;
        EXPECT_EQ(MapGrid[1][1].kind, KindNorm);
        EXPECT_EQ(ShowsArmyMark(*form, 1, 1), c.drawn) << c.name;
        // Restore the plain cell to see whether the next one draws.
        MapGrid[1][1].unitCount = 0;
        form->RedrawMap();
    }
}

TEST_F(WindowTest, StatusTextsOnMove) {
    MapGrid[3][5].unitName = "Kom\xE1r";
    MapGrid[3][5].unitCount = 65535;
    QTest::mouseMove(form->Im, QPoint(2 * 20 + 5, 4 * 20 + 5));
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("C : 4"));
    EXPECT_EQ(form->StatusBar1->panelText(1), QString::fromUtf8("65535 x Komár"));
    QTest::mouseMove(form->Im, QPoint(5, 5));
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("A : 0"));
    EXPECT_EQ(form->StatusBar1->panelText(1), QString::fromUtf8("bez armády"));
    EXPECT_EQ(MapGrid[1][1].kind, KindNorm); // no button held: nothing painted
    // Independent of the size fields.
    SetFieldText(form->ComboX, "100");
    form->RedrawMap();
    SetFieldText(form->ComboX, "abc");
    MoveOver(*form, QPoint(26 * 20 + 5, 5));
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("[ : 0"));
    MoveOver(*form, QPoint(99 * 20 + 5, 5));
    EXPECT_EQ(form->StatusBar1->panelText(0), FromCp1250("\xA4 : 0"));
}

TEST_F(WindowTest, MoveWithAFractionalSizeShowsTheErrorAfterTheStatus) {
    SetFieldText(form->ComboY, "2e1");
    SeenBox seen;
    AnswerNextBox(seen);
    QTest::mouseMove(form->Im, QPoint(25, 25));
    EXPECT_EQ(seen.text, QStringLiteral("'2e1' is not a valid integer value."));
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("B : 1"));
}

TEST_F(WindowTest, DragPaintsEveryCellPassedOverOnlyWithinTheMap) {
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    QTest::mousePress(form->Im, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(form->Im, QPoint(45, 5)); // cell 3, 1: cell 2, 1 too
    EXPECT_EQ(MapGrid[2][1].kind, KindZed);
    QTest::mouseMove(form->Im, QPoint(-15, 65)); // less than a cell left: column 1
    QTest::mouseMove(form->Im, QPoint(-25, 85)); // further out: nothing
    QTest::mouseRelease(form->Im, Qt::LeftButton, {}, QPoint(-25, 85));
    for (const auto& [x, y] : {std::pair{1, 1}, {2, 1}, {3, 1}, {1, 4}}) {
        EXPECT_EQ(MapGrid[x][y].kind, KindZed) << x << "," << y;
    }
    EXPECT_EQ(MapGrid[1][5].kind, KindNorm);
    // Right of the map, and below it, nothing is painted however the line
    // runs out there.
    QTest::mousePress(form->Im, Qt::LeftButton, {}, QPoint(185, 185)); // cell 10, 10
    QTest::mouseMove(form->Im, QPoint(405, 185));
    QTest::mouseMove(form->Im, QPoint(405, 405));
    QTest::mouseRelease(form->Im, Qt::LeftButton, {}, QPoint(405, 405));
    EXPECT_EQ(MapGrid[10][10].kind, KindZed);
    for (int i = 11; i <= 21; ++i) {
        EXPECT_EQ(MapGrid[i][10].kind, KindNorm) << i;
        EXPECT_EQ(MapGrid[10][i].kind, KindNorm) << i;
    }
    QTest::mouseMove(form->Im, QPoint(65, 5)); // released: moves paint nothing
    EXPECT_EQ(MapGrid[4][1].kind, KindNorm);
}

TEST_F(WindowTest, SizesAboveTheGridPaintNothingBeyondIt) {
    SetFieldText(form->ComboX, "150"); // as a loaded map can bring
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    ClickCell(*form, 100, 1);
    ClickCell(*form, 101, 1);
    EXPECT_EQ(MapGrid[100][1].kind, KindSk);
    for (int y = 0; y <= 100; ++y) {
        EXPECT_EQ(MapGrid[0][y].kind, 0); // nothing wrapped into column 0
    }
}

TEST_F(WindowTest, RightButtonPaintsLikeTheLeft) {
    QTest::mouseClick(form->Ibaz, Qt::LeftButton);
    QTest::mousePress(form->Im, Qt::RightButton, {}, QPoint(25, 25));
    QTest::mouseRelease(form->Im, Qt::RightButton, {}, QPoint(25, 25));
    EXPECT_EQ(MapGrid[2][2].kind, KindBaz);
    EXPECT_FALSE(MouseHeld);
}

TEST_F(WindowTest, PaintingRepaintsOnlyTheCell) {
    // The drawing goes to the surface; the widget shows it after the repaint.
    QTest::mouseClick(form->Ized, Qt::LeftButton);
    ClickCell(*form, 5, 5);
    QApplication::processEvents();
    const QImage shown = form->Im->grab().toImage();
    EXPECT_EQ(shown.pixel(85, 85) | 0xFF000000u, qRgb(0, 0, 0));
}

TEST_F(WindowTest, SurfaceReadsWhiteWhereNothingWasDrawnAndKeepsEverythingDrawn) {
    // At start-up only what the small map's drawing reaches is in memory.
    EXPECT_EQ(form->surface().size(), QSize(2000, 2000));
    EXPECT_LT(form->surface().held().sizeInBytes(), qsizetype{1} << 20);
    EXPECT_EQ(At(*form, 1999, 1999), qRgb(255, 255, 255));

    // Zoom 40 and a map 50 cells wide reach the surface's right edge; a rock
    // in the last column, cut off by the edge.
    form->Panel2DblClick();
    Paste(form->ComboBox3, QStringLiteral("40"));
    Paste(form->ComboX, QStringLiteral("50"));
    QTest::mouseClick(form->Isk, Qt::LeftButton);
    ClickOver(*form, QPoint(49 * 40 + 20, 9 * 40 + 20));
    ASSERT_EQ(MapGrid[50][10].kind, KindSk);
    // Back to zoom 20 and a smaller map: nothing erases what was drawn.
    Paste(form->ComboBox3, QStringLiteral("20"));
    Paste(form->ComboX, QStringLiteral("10"));
    ASSERT_EQ(form->Im->size(), QSize(200, 200));

    // The same drawings on a whole white surface: the map at 40 (the rock
    // with it), then at 20.
    QImage whole = MakeSurface();
    MapRenderer renderer(whole);
    renderer.DrawCells(MapGrid, 50, 10, 40);
    renderer.DrawCells(MapGrid, 50, 10, 20);
    EXPECT_EQ(form->surface().Copy(form->surface().rect()), whole);
    // That is: the rock at 40 far right, unlike the grass beside it, and
    // white below the map at 40.
    EXPECT_NE(form->surface().Copy(QRect(1961, 361, 39, 40)),
              form->surface().Copy(QRect(1921, 361, 39, 40)));
    EXPECT_EQ(At(*form, 1980, 401), qRgb(255, 255, 255));
    EXPECT_EQ(At(*form, 1999, 1999), qRgb(255, 255, 255));
}

TEST_F(WindowTest, MapImageShowsWhiteWhereTheSurfaceIsNotHeld) {
    // What the image shows of the surface beyond its held part is the
    // surface's white, never the panel behind.
    ASSERT_LT(form->surface().held().width(), 2000);
    form->Im->resize(2000, 300);
    const QImage shown = form->Im->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(2000, 300));
    EXPECT_EQ(shown, form->surface().Copy(QRect(0, 0, 2000, 300)));
    EXPECT_EQ(shown.pixel(1999, 299), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(20, 5), qRgb(222, 8, 49)); // the start map's crimson line
}
