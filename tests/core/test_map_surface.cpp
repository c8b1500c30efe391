// The editor's map surface: white wherever nothing was drawn, held only as far
// as drawings reach, and the same pixels as a whole surface under the renderer.
#include "model/MapModel.h"
#include "view/MapSurface.h"
#include "view/Renderer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace kv;

namespace {

constexpr QRgb Black = 0xFF000000u;

TEST(MapSurface, HoldsWhatDrawingsReachAndReadsWhiteElsewhere) {
    MapSurface s(QSize(2000, 1500));
    EXPECT_EQ(s.size(), QSize(2000, 1500));
    EXPECT_TRUE(s.held().isNull());
    EXPECT_EQ(s.Pixel(0, 0), BrushWhite);
    EXPECT_EQ(s.Pixel(1999, 1499), BrushWhite);

    const struct {
        std::int64_t right, bottom;
        QSize held;
    } steps[] = {
        {0, 500, QSize(0, 0)},                    // an empty drawing holds nothing
        {500, -3, QSize(0, 0)},                   //
        {201, 201, QSize(256, 256)},              // the start-up map, in whole steps
        {100, 100, QSize(256, 256)},              // never shrinks
        {257, 10, QSize(512, 256)},               // grows only where it must
        {1999, 1, QSize(2000, 256)},              // never past the surface
        {65535LL * 100, 1000, QSize(2000, 1024)}, //
        {1, 65535LL * 100, QSize(2000, 1500)},
    };
    QRgb mark = 0xFF000001u;
    std::vector<std::pair<QPoint, QRgb>> drawn;
    for (const auto& step : steps) {
        const QSize before = s.held().size();
        s.Reach(step.right, step.bottom);
        ASSERT_EQ(s.held().size(), step.held) << step.right << " x " << step.bottom;
        if (s.held().size() != before) {
            // A pixel drawn at the far corner of the new part, which was
            // white; every later growth keeps it.
            ASSERT_EQ(s.held().format(), QImage::Format_RGB32);
            const QPoint corner(s.held().width() - 1, s.held().height() - 1);
            EXPECT_EQ(s.Pixel(corner.x(), corner.y()) | Black, BrushWhite);
            s.held().setPixel(corner, mark);
            drawn.emplace_back(corner, mark++);
        }
        for (const auto& [at, colour] : drawn) {
            EXPECT_EQ(s.Pixel(at.x(), at.y()), colour) << at.x() << ", " << at.y();
        }
    }
    // One row across the held part's right edge, and a copy that reaches
    // past the surface, white where nothing is held.
    s = MapSurface(QSize(2000, 2000));
    s.Reach(10, 10);
    s.held().fill(Black);
    const QImage row = s.Copy(QRect(250, 5, 12, 1));
    ASSERT_EQ(row.format(), QImage::Format_RGB32);
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(row.pixel(x, 0), x < 6 ? Black : BrushWhite) << x;
    }
    EXPECT_EQ(s.Pixel(255, 255), Black);
    EXPECT_EQ(s.Pixel(256, 255), BrushWhite);
    EXPECT_EQ(s.Pixel(255, 256), BrushWhite);
}

TEST(MapSurface, PaintsWhatItReads) {
    MapSurface s(QSize(2000, 2000));
    s.Reach(300, 20);
    s.held().fill(Black);
    s.held().setPixel(511, 255, 0xFF123456u);
    QImage canvas(700, 400, QImage::Format_RGB32);
    canvas.fill(0xFF808080u); // the panel behind
    const QRect area(3, 2, 690, 390);
    {
        QPainter p(&canvas);
        s.Paint(p, area);
    }
    EXPECT_EQ(canvas.copy(area), s.Copy(area));
    EXPECT_EQ(canvas.pixel(600, 300), BrushWhite);
    EXPECT_EQ(canvas.pixel(511, 255), 0xFF123456u);
    EXPECT_EQ(canvas.pixel(2, 1), 0xFF808080u); // outside the area: untouched
}

struct GridBox {
    Grid cells;
};

// The renderer on a surface held only as far as each drawing reaches draws
// exactly the pixels it draws on a whole white surface, whatever part of a
// tile the held part cuts off.
TEST(MapSurface, RendererDrawsAsOnTheWholeSurface) {
    const auto box = std::make_unique<GridBox>();
    Grid& grid = box->cells;
    ClearMap(grid);
    grid[3][2].kind = KindSk;
    grid[7][7].kind = KindZed;
    grid[5][1].unitCount = 4;
    grid[100][100].kind = KindBaz;

    QImage whole = MakeSurface();
    MapRenderer wholeRenderer(whole);
    MapSurface part(QSize(SurfaceSize, SurfaceSize));
    MapRenderer partRenderer(part.held());
    const auto cellsEnd = [](int n, std::uint16_t cs) { return std::int64_t{n} * cs + 1; };

    const struct {
        const char* what;
        std::int64_t right, bottom; // how far the drawing reaches
        QSize held;
        std::function<void(MapRenderer&)> draw;
    } steps[] = {
        {"start-up map", cellsEnd(10, 20), cellsEnd(10, 20), QSize(256, 256),
         [&](MapRenderer& r) { r.DrawCells(grid, 10, 10, 20); }},
        {"the map at 20, smaller", cellsEnd(4, 20), cellsEnd(6, 20), QSize(256, 256),
         [&](MapRenderer& r) { r.DrawCells(grid, 4, 6, 20); }},
        {"a rock far right at 33", 60 * 33 + 1, 3 * 33 + 1, QSize(2000, 256),
         [](MapRenderer& r) { r.DrawTile(*ChooseTile(KindSk, 0), 60, 3, 33); }},
        {"the map at 7", cellsEnd(100, 7), cellsEnd(100, 7), QSize(2000, 768),
         [&](MapRenderer& r) { r.DrawCells(grid, 100, 100, 7); }},
        {"a cell above and left of the first", 1, 1, QSize(2000, 768),
         [](MapRenderer& r) { r.DrawTile(*ChooseTile(KindZed, 0), 0, 0, 20); }},
        {"a cell at 40 on the bottom edge", 13 * 40 + 1, 50 * 40 + 1, QSize(2000, 2000),
         [&](MapRenderer& r) { r.DrawCell(grid, 13, 50, 40); }},
        {"the whole map at 20", cellsEnd(100, 20), cellsEnd(100, 20), QSize(2000, 2000),
         [&](MapRenderer& r) { r.DrawCells(grid, 100, 100, 20); }},
        {"a cell wider than the surface", 3001, 3001, QSize(2000, 2000),
         [](MapRenderer& r) { r.DrawTile(*ChooseTile(KindBaz, 1), 1, 1, 3000); }},
    };
    for (const auto& step : steps) {
        step.draw(wholeRenderer);
        part.Reach(step.right, step.bottom);
        step.draw(partRenderer);
        ASSERT_EQ(part.held().size(), step.held) << step.what;
        ASSERT_EQ(part.Copy(part.rect()), whole) << step.what;
    }
}

} // namespace
