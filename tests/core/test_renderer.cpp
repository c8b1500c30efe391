// The tile choice rule, the cell geometry, BrushCopy and the redraw after
// the size rule,
// checked on the surface's pixels.
#include "Vypocet.h"
#include "model/Errors.h"
#include "model/MapModel.h"
#include "view/Renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

using namespace kv;

namespace {

// Compares drawn pixels with values from three sources: tables worked out by hand, a sampling
// formula restated here, and a slow reference drawing made with one BrushCopy per cell. Plain
// tests call the free functions directly. Fixture tests change the grid, then go through Redraw,
// which turns two texts into a map size and draws only if there is one. The renderer is bound once
// to the fixture's surface, so a test resets the canvas by assigning a new image to that surface,
// and the same renderer carries on with whatever it has cached.
constexpr QRgb Crimson = 0xFFDE0831u;
// The alpha byte is FF because whole QRgb values are compared, and QImage::pixel reports an opaque
// pixel with alpha FF.
constexpr QRgb MarkYellow = 0xFFFFFF80u;

// Wraps the grid in a struct so that make_unique can allocate it on the heap as one ordinary
// object.
struct GridBox {
    Grid cells;
};

// GoogleTest builds a new fixture for each TEST_F, so changes to the grid, surface or renderer do
// not carry over between tests.
class RendererTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: box_ must exist before grid refers into it,
    // and surface before renderer is bound to it. ClearMap then sets the starting cells, which
    // DefaultTenByTenMap expects to be drawn as Inorm.
    RendererTest() : box_(std::make_unique<GridBox>()), surface(MakeSurface()), renderer(surface) {
        ClearMap(grid);
    }
    std::unique_ptr<GridBox> box_;
    // A reference into box_, which owns the storage; the tests write cells through it.
    Grid& grid = box_->cells;
    QImage surface;
    MapRenderer renderer;

    // The window's redraw: the size rule on the two texts, then the drawing.
    std::optional<QSize> Redraw(std::string_view w, std::string_view h, std::uint16_t cs) {
        // Two sizes are in play: the texts give cells, while RedrawMap returns pixels, so "10" by
        // "10" at cell size 20 gives 200 by 200. A ConvertError passes through to the caller, and
        // unusable texts give nullopt with nothing drawn.
        if (const auto size = MapSizeFromTexts(w, h)) {
            return renderer.RedrawMap(grid, *size, cs);
        }
        return std::nullopt;
    }

    // The redraw done slowly: one BrushCopy per cell, column by column.
    static void ReferenceRedraw(QImage& s, const Grid& g, int w, int h, std::uint16_t cs) {
        // Cell indices run from 1 to 100, so a larger map, such as 150 wide, must be cut here
        // before the grid is indexed.
        for (int x = 1; x <= std::min(w, 100); ++x) {
            for (int y = 1; y <= std::min(h, 100); ++y) {
                const auto tile = ChooseTile(g[x][y].kind, g[x][y].unitCount);
                const CellSquare sq = CellDestination(x, y, cs);
                // A cell without a tile leaves its square untouched. The 64-bit edges are compared
                // first, so the casts to int below only see positions that lie on the surface.
                if (tile && sq.left < s.width() && sq.top < s.height()) {
                    // The source starts at picture pixel (1, 1) and is one pixel smaller than the
                    // square each way. At cell size 1 it is therefore empty and nothing is copied.
                    BrushCopy(s, QRect(int(sq.left), int(sq.top), cs, cs),
                              PictureImage(tile->picture), QRect(1, 1, cs - 1, cs - 1), tile->key);
                }
            }
        }
    }
    // Fills the grid from a fixed-seed generator, so a failure can be repeated. Unsigned
    // arithmetic wraps without undefined behaviour. Kinds 0 and 5 have no tile and are included on
    // purpose, so that squares which must stay untouched occur among drawn ones.
    void Scatter(unsigned seed) {
        for (int x = 1; x <= 100; ++x) {
            for (int y = 1; y <= 100; ++y) {
                seed = seed * 1103515245u + 12345u;
                grid[x][y].kind = static_cast<std::uint8_t>((seed >> 16) % 6); // 0..5
                grid[x][y].unitCount = static_cast<std::uint16_t>((seed >> 8) % 3 == 0 ? 7 : 0);
            }
        }
    }
    // Pixels of the square of cell (x, y) that have colour c.
    int CountInCell(int x, int y, std::uint16_t cs, QRgb c) const {
        int n = 0;
        for (int j = 0; j < cs; ++j) {
            for (int i = 0; i < cs; ++i) {
                n += surface.pixel((x - 1) * cs + 1 + i, (y - 1) * cs + 1 + j) == c ? 1 : 0;
            }
        }
        return n;
    }
};

// A surface covered with a pattern, so that "keeps what it held" is visible.
QImage PatternSurface() {
    QImage s = MakeSurface();
    for (int y = 0; y < s.height(); ++y) {
        // Rows are fetched one at a time because QImage addresses pixels by scan line; the cast
        // needs a 32-bit pixel format.
        auto* line = reinterpret_cast<QRgb*>(s.scanLine(y));
        for (int x = 0; x < s.width(); ++x) {
            // Neighbouring pixels differ, so a shifted copy shows up. No pixel is pure white: red
            // and green are both FF only where the low bytes of x and y are FF, and their XOR
            // makes blue 0. White left by the brush can thus be told from the pattern.
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
        }
    }
    return s;
}

} // namespace

TEST(TileRule, ChooseTileAndArmyTile) {
    struct Case {
        std::uint8_t kind;
        std::uint16_t count;
        std::optional<Picture> picture;
        QRgb key;
    };
    // Counts 1 and 65535 are the ends of the non-zero range, and both select the army picture.
    // Kind 4 keeps Ized whatever the count and is the one kind keyed on white. The key in the
    // nullopt rows is a filler that is not compared.
    const Case cases[] = {
        {1, 0, Picture::Inorm, KeyBlack}, {1, 1, Picture::InormA, KeyBlack},
        {2, 0, Picture::Ibaz, KeyBlack},  {2, 65535, Picture::IbazA, KeyBlack},
        {3, 0, Picture::Isk, KeyBlack},   {3, 9, Picture::IskA, KeyBlack},
        {4, 0, Picture::Ized, KeyWhite},  {4, 5, Picture::Ized, KeyWhite},
        {0, 0, std::nullopt, 0},          {5, 3, std::nullopt, 0},
        {255, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto t = ChooseTile(c.kind, c.count);
        // This must be fatal: the lines below dereference both optionals, which is valid only once
        // they agree on having a value.
        ASSERT_EQ(t.has_value(), c.picture.has_value()) << int(c.kind);
        if (t) {
            EXPECT_EQ(t->picture, *c.picture) << int(c.kind) << " " << c.count;
            EXPECT_EQ(t->key, c.key);
        }
    }
    // Kind 4 has no army tile here, although ChooseTile gives it Ized even with units present.
    const std::pair<std::uint8_t, std::optional<Picture>> army[] = {
        {1, Picture::InormA}, {2, Picture::IbazA}, {3, Picture::IskA},
        {4, std::nullopt},    {0, std::nullopt},   {9, std::nullopt}};
    for (const auto& [kind, picture] : army) {
        const auto t = ChooseArmyTile(kind);
        ASSERT_EQ(t.has_value(), picture.has_value()) << int(kind);
        if (t) {
            EXPECT_EQ(t->picture, *picture);
            EXPECT_EQ(t->key, KeyBlack);
        }
    }
}

TEST(CellGeometry, DestinationSquares) {
    struct Case {
        int x, y;
        std::uint16_t cs;
        std::int64_t left, top;
    };
    // Each edge is (n - 1) * cs + 1. For cell 100 at size 65535 that is 99 * 65535 + 1 = 6487966,
    // far beyond 16 bits, so the product must be formed in a wider type than cs.
    const Case cases[] = {{1, 1, 20, 1, 1},           {2, 1, 20, 21, 1},
                          {10, 10, 20, 181, 181},     {3, 5, 1, 3, 5},
                          {100, 100, 40, 3961, 3961}, {100, 100, 65535, 6487966, 6487966}};
    for (const Case& c : cases) {
        const CellSquare sq = CellDestination(c.x, c.y, c.cs);
        EXPECT_EQ(sq.left, c.left) << c.x << "," << c.y << " cs " << c.cs;
        EXPECT_EQ(sq.top, c.top);
        EXPECT_EQ(sq.size, c.cs);
    }
}

TEST(MapImageSize, SaturatesInsteadOfOverflowing) {
    struct Case {
        std::int64_t w, h;
        std::uint16_t cs;
        QSize size;
    };
    // Each axis saturates on its own: 256 * 65535 = 16776960 still fits, while 257 * 65535 =
    // 16842495 is held at MaxImageExtent. The row with 2147483647 has a product far past 32 bits,
    // so the clamp must come before narrowing to int.
    const Case cases[] = {
        {10, 10, 20, {200, 200}},
        {100, 100, 40, {4000, 4000}},
        {10, 3, 1, {10, 3}},
        {100, 100, 65535, {6553500, 6553500}},
        {2147483647, 1, 65535, {MaxImageExtent, 65535}},
        {256, 257, 65535, {16776960, MaxImageExtent}},
        {16777215, 1, 1, {MaxImageExtent, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapImageSize(c.w, c.h, c.cs), c.size) << c.w << "x" << c.h << " cs " << c.cs;
    }
}

// BrushCopy on a small picture of known pixels. Inside the visible part of
// the destination, offset (dx, dy) shows source pixel from + (dx / fx, dy / fy),
// or the brush where that pixel is the key or lies outside the picture;
// everything else stays white.
TEST(BrushCopy, ScalesKeysClipsAndReadsNothingOutside) {
    QImage pic(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red encodes the column and green the row, so a wrong colour tells which source pixel
            // was read.
            pic.setPixel(x, y, qRgb(10 + x, 20 + y, 30));
        }
    }
    // Set after the fill, which would otherwise overwrite it; this becomes the one pixel that
    // matches the key.
    pic.setPixel(1, 1, KeyBlack);
    // A brush other than white separates pixels painted with the brush from pixels left alone.
    const QRgb blue = 0xFF0000FFu;
    struct Case {
        const char* what;
        QRect dest, source;
        bool draws;
        QPoint from;
        int fx, fy;
    };
    // In the doubled and tripled case, surface pixel (13, 15) has offset (3, 5), which divides to
    // (1, 1) and so shows source pixel (2, 2). In the corner case, surface pixel (0, 0) already
    // has offset (2, 3): clipping must not restart the source at its own origin.
    const Case cases[] = {
        {"one to one", {5, 5, 4, 4}, {0, 0, 4, 4}, true, {0, 0}, 1, 1},
        {"doubled in width, tripled in height", {10, 10, 4, 6}, {1, 1, 2, 2}, true, {1, 1}, 2, 3},
        {"clipped at the surface's corner", {-2, -3, 4, 4}, {0, 0, 4, 4}, true, {0, 0}, 1, 1},
        {"clipped at the far edge", {1998, 1999, 4, 4}, {0, 0, 4, 4}, true, {0, 0}, 1, 1},
        {"source past the picture: scaled as a whole, brush beyond",
         {0, 0, 4, 4},
         {2, 2, 4, 4},
         true,
         {2, 2},
         1,
         1},
        {"source past the picture, enlarged", {30, 30, 8, 8}, {2, 1, 4, 4}, true, {2, 1}, 2, 2},
        {"source past the picture on every side",
         {20, 20, 6, 6},
         {-1, -1, 6, 6},
         true,
         {-1, -1},
         1,
         1},
        {"source wholly outside: all brush", {0, 0, 4, 4}, {4, 0, 2, 2}, true, {4, 0}, 2, 2},
        {"zero-sized source", {0, 0, 4, 4}, {1, 1, 0, 3}, false, {}, 1, 1},
        {"zero-sized destination", {0, 0, 0, 4}, {0, 0, 4, 4}, false, {}, 1, 1},
        {"destination beyond the surface", {2000, 0, 4, 4}, {0, 0, 4, 4}, false, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage s = MakeSurface();
        BrushCopy(s, c.dest, pic, c.source, KeyBlack, blue);
        // Two extra pixels on each side catch writes outside the destination. Cutting to the
        // surface keeps the reads valid. Cases that draw nothing still have pixels to check here.
        const QRect probe = c.dest.adjusted(-2, -2, 2, 2) & s.rect();
        for (int y = probe.top(); y <= probe.bottom(); ++y) {
            for (int x = probe.left(); x <= probe.right(); ++x) {
                QRgb want = BrushWhite;
                // Inside the destination both offsets are zero or more, so the integer division
                // below rounds down as intended.
                if (c.draws && c.dest.contains(x, y)) {
                    const QPoint from =
                        c.from + QPoint((x - c.dest.left()) / c.fx, (y - c.dest.top()) / c.fy);
                    want = from == QPoint(1, 1) || !pic.rect().contains(from)
                               ? blue // key or outside the picture -> brush
                               : pic.pixel(from);
                }
                ASSERT_EQ(s.pixel(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(BrushCopy, AtCellSize20TheFrameEdgeIsOnlyTheLastRowAndColumn) {
    QImage s = MakeSurface();
    const QImage& pic = PictureImage(Picture::Inorm);
    BrushCopy(s, QRect(1, 1, 20, 20), pic, QRect(1, 1, 19, 19), KeyBlack);
    // Picture row and column 19 hold the frame, and they are the last ones the 19-pixel source
    // reaches.
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(s.pixel(20, i), Crimson) << i;
        EXPECT_EQ(s.pixel(i, 20), Crimson) << i;
    }
    for (int y = 1; y < 20; ++y) {
        for (int x = 1; x < 20; ++x) {
            ASSERT_NE(s.pixel(x, y), Crimson) << x << "," << y;
        }
    }
    // Nearest pixel by the centre: 19 onto 20 doubles picture pixel 10.
    for (int i = 1; i <= 20; ++i) {
        // Offset o maps to floor((2o + 1) * 19 / 40). Offsets 9 and 10 give 361 / 40 and 399 / 40,
        // both 9, so surface pixels 10 and 11 both show picture pixel 10. Offset 11 gives 437 /
        // 40, which is 10, hence i - 1 from there on.
        const int from = i <= 10 ? i : i - 1;
        EXPECT_EQ(s.pixel(i, 5), pic.pixel(from, 5)) << i;
        EXPECT_EQ(s.pixel(5, i), pic.pixel(5, from)) << i;
    }
}

TEST_F(RendererTest, DefaultTenByTenMap) {
    const auto size = Redraw("10", "10", 20);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, QSize(200, 200));
    // Cell (1, 1) starts at pixel 1, so row 0 and column 0 belong to no cell and keep the
    // surface's white.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(surface.pixel(i, 0), BrushWhite) << i;
        ASSERT_EQ(surface.pixel(0, i), BrushWhite) << i;
    }
    // Cell k covers pixels 20 * (k - 1) + 1 to 20 * k, which puts its frame at 20 * k. The image
    // spans 0 to 199, so the frame of cell 10, at 200, falls outside it.
    for (int i = 1; i < 200; ++i) {
        for (int k = 1; k <= 9; ++k) { // the lines between cells
            ASSERT_EQ(surface.pixel(20 * k, i), Crimson) << k << " " << i;
            ASSERT_EQ(surface.pixel(i, 20 * k), Crimson) << k << " " << i;
        }
        // No line along the right and bottom edges inside the image...
        if (i % 20 != 0) {
            ASSERT_NE(surface.pixel(199, i), Crimson) << i;
            ASSERT_NE(surface.pixel(i, 199), Crimson) << i;
        }
        // ...it lies just outside it.
        ASSERT_EQ(surface.pixel(200, i), Crimson) << i;
    }
    EXPECT_EQ(surface.pixel(1, 1), PictureImage(Picture::Inorm).pixel(1, 1));
    EXPECT_EQ(surface.pixel(201, 201), BrushWhite); // nothing beyond the map
}

TEST_F(RendererTest, CellSize2ShowsPixel11OfEachPicture) {
    // At size 2 the source is the single pixel (1, 1), stretched over all four pixels of the
    // square. Cells with units still expect the plain picture's colour, since the army mark does
    // not reach that pixel.
    const std::tuple<std::uint8_t, std::uint16_t, Picture> cells[] = {
        {1, 0, Picture::Inorm}, {1, 4, Picture::Inorm}, {2, 0, Picture::Ibaz},
        {2, 4, Picture::Ibaz},  {3, 0, Picture::Isk},   {3, 4, Picture::Isk},
        {4, 0, Picture::Ized},  {4, 4, Picture::Ized}};
    int x = 1;
    for (const auto& [kind, count, picture] : cells) {
        grid[x][1].kind = kind;
        grid[x][1].unitCount = count;
        ++x;
    }
    ASSERT_EQ(Redraw("8", "1", 2), QSize(16, 2));
    x = 1;
    for (const auto& [kind, count, picture] : cells) {
        const QRgb want = PictureImage(picture).pixel(1, 1);
        EXPECT_EQ(CountInCell(x, 1, 2, want), 4) << x;
        if (kind == KindZed) {
            // Ized is keyed on white, so its black pixel is drawn as it is; with a black key the
            // brush would replace it.
            EXPECT_EQ(want, KeyBlack);
        } else {
            EXPECT_GT(qGreen(want), qRed(want)); // grass
        }
        ++x;
    }
}

TEST_F(RendererTest, ArmyMarkAndFrameVisibilityByCellSize) {
    grid[1][1].unitCount = 3;
    struct Case {
        std::uint16_t cs;
        int minMark, maxMark;
        bool frame;
    };
    // The source covers picture pixels 1 to cs - 1. Size 13 stops at 12, before the mark; size 14
    // reaches just its corner at (13, 13). The frame at pixel 19 first appears at size 20. The
    // upper bounds are loose because scaling can double pixels.
    const Case cases[] = {{13, 0, 0, false},   {14, 1, 1, false},   {16, 2, 11, false},
                          {17, 12, 40, false}, {19, 12, 40, false}, {20, 12, 40, true},
                          {21, 12, 40, true},  {40, 12, 40, true},  {100, 12, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        surface = MakeSurface();
        ASSERT_TRUE(Redraw("1", "1", c.cs));
        const int mark = CountInCell(1, 1, c.cs, MarkYellow);
        EXPECT_GE(mark, c.minMark);
        EXPECT_LE(mark, c.maxMark);
        EXPECT_EQ(CountInCell(1, 1, c.cs, Crimson) > 0, c.frame);
        if (c.cs == 14) {
            EXPECT_EQ(surface.pixel(14, 14), MarkYellow); // picture pixel (13, 13), scaled
        }
    }
}

TEST_F(RendererTest, CellSize1DrawsNothing) {
    const QImage before = surface.copy();
    // The source is empty at this size, yet the returned size is still computed from the map: 10
    // by 7 cells of one pixel.
    ASSERT_EQ(Redraw("10", "7", 1), QSize(10, 7));
    EXPECT_EQ(surface, before);
}

TEST_F(RendererTest, CellSize40DrawsOnlyToTheSurfaceEdge) {
    Scatter(7);
    // Scatter may leave this cell without a tile, so it is set afterwards to a known picture for
    // the checks by hand.
    grid[50][50].kind = KindNorm; // the cell under pixel (1999, 1999), from 1961
    grid[50][50].unitCount = 0;
    QImage reference = surface.copy();
    ASSERT_EQ(Redraw("100", "100", 40), QSize(4000, 4000));
    // The returned size describes the whole map, while the surface keeps its own fixed extent.
    EXPECT_EQ(surface.size(), QSize(2000, 2000));
    ReferenceRedraw(reference, grid, 100, 100, 40);
    EXPECT_EQ(surface, reference);
    // Its picture at 1 : 1, then white to the surface's edge.
    EXPECT_EQ(surface.pixel(1961 + 5, 1961 + 5), PictureImage(Picture::Inorm).pixel(6, 6));
    // Offset 18 maps to 1 + floor(37 * 39 / 80) = 19, the picture's frame column.
    EXPECT_EQ(surface.pixel(1961 + 18, 1961 + 5), Crimson);
    EXPECT_EQ(surface.pixel(1999, 1999), BrushWhite);
}

// Above cell size 20 the source (1, 1, cs, cs) is scaled as a whole: picture
// pixels at about 1 : 1 in the top-left corner of the square, white where the
// source lies past the picture. Checked pixel by pixel against the nearest-
// pixel formula, and at the frame edge and the first white offset by hand.
TEST_F(RendererTest, AboveCellSize20TheSquareShowsThePictureAtOneToOneThenWhite) {
    // The first index is the column and the second the row, so the army cell {KindSk, 3} lies at x
    // = 1, y = 2.
    const std::tuple<std::uint8_t, std::uint16_t, Picture> cells[2][2] = {
        {{KindNorm, 0, Picture::Inorm}, {KindSk, 3, Picture::IskA}},
        {{KindZed, 0, Picture::Ized}, {KindBaz, 0, Picture::Ibaz}}};
    for (int x = 1; x <= 2; ++x) {
        for (int y = 1; y <= 2; ++y) {
            grid[x][y].kind = std::get<0>(cells[x - 1][y - 1]);
            grid[x][y].unitCount = std::get<1>(cells[x - 1][y - 1]);
        }
    }
    struct Case {
        std::uint16_t cs;
        int frameFirst, frameLast; // offsets in the square showing picture pixel 19
        int firstWhite;            // offsets from here on show no picture pixel
    };
    // At size 37, offsets 18 and 19 give 37 * 36 / 74 = 18 and 39 * 36 / 74 = 18.97. Both round
    // down to 18, so the frame is doubled. Offset 20 gives 19.9, hence picture pixel 20, which is
    // past the picture.
    const Case cases[] = {{21, 19, 19, 20},   {25, 19, 19, 20},  {37, 18, 19, 20},
                          {40, 18, 18, 19},   {100, 18, 18, 19}, {1000, 18, 18, 19},
                          {65535, 18, 18, 19}};
    // The picture pixel (1 + source offset) under square offset i, or -1 past it.
    auto sourcePixel = [](std::int64_t i, std::int64_t cs) {
        // This is the centre of square pixel i, (i + 1/2) * (cs - 1) / cs, with both sides doubled
        // to stay in integers. For the last offset of a 65535 square the product is about 8.6e9,
        // so it needs 64 bits.
        const std::int64_t p = 1 + (2 * i + 1) * (cs - 1) / (2 * cs);
        return p < 20 ? static_cast<int>(p) : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        surface = MakeSurface();
        ASSERT_TRUE(Redraw("2", "2", c.cs));
        // Two cells starting at pixel 1 end at pixel 2 * cs, for example 42 at size 21, or at the
        // surface's last pixel if that comes first. This bound also keeps the cell indices below
        // at 0 or 1.
        const int edge = static_cast<int>(std::min<std::int64_t>(2 * c.cs, 1999));
        for (int py = 0; py < surface.height(); ++py) {
            const auto* line = reinterpret_cast<const QRgb*>(surface.constScanLine(py));
            for (int px = 0; px < surface.width(); ++px) {
                QRgb want = BrushWhite;
                if (px >= 1 && py >= 1 && px <= edge && py <= edge) {
                    const auto& [kind, count, picture] = cells[(px - 1) / c.cs][(py - 1) / c.cs];
                    const int sx = sourcePixel((px - 1) % c.cs, c.cs);
                    const int sy = sourcePixel((py - 1) % c.cs, c.cs);
                    if (sx >= 0 && sy >= 0) {
                        want = PictureImage(picture).pixel(sx, sy);
                    }
                }
                // A plain comparison avoids an assertion for each of the surface's millions of
                // pixels, and FAIL ends the test at the first difference.
                if (line[px] != want) {
                    FAIL() << px << "," << py << ": " << std::hex << line[px] << " not " << want;
                }
            }
        }
        // The frame edge by hand, in cell (1, 1): a crimson column and row,
        // then white to the end of the visible square.
        const int visible = std::min<int>(c.cs, 1999);
        for (int o = 0; o < visible; ++o) {
            const bool frame = o >= c.frameFirst && o <= c.frameLast;
            // Offset 5 lies well inside the picture, so this row and column meet the frame only at
            // its far edge. Comparing two booleans checks both that crimson is present there and
            // that it is absent elsewhere.
            EXPECT_EQ(surface.pixel(1 + o, 1 + 5) == Crimson, frame) << o;
            EXPECT_EQ(surface.pixel(1 + 5, 1 + o) == Crimson, frame) << o;
            EXPECT_EQ(surface.pixel(1 + o, 1 + 5) == BrushWhite, o >= c.firstWhite) << o;
            EXPECT_EQ(surface.pixel(1 + 5, 1 + o) == BrushWhite, o >= c.firstWhite) << o;
        }
        // Passing the visible length as the cell size works only for cell (1, 1), whose start is
        // pixel 1 at every size.
        const auto n = static_cast<std::uint16_t>(visible);
        // The picture fills a firstWhite by firstWhite corner and the rest is white: at size 21
        // that leaves 441 - 400 = 41 pixels.
        EXPECT_EQ(CountInCell(1, 1, n, BrushWhite),
                  visible * visible - c.firstWhite * c.firstWhite);
    }
}

// The fast redraw and DrawCell give exactly the pixels of one BrushCopy per
// cell, for small, odd, default, large and huge cell sizes, on a surface that
// already held something.
TEST_F(RendererTest, SameAsBrushCopyPerCellAtEveryCellSize) {
    Scatter(42);
    const std::uint16_t sizes[] = {1, 2, 3, 14, 17, 19, 20, 21, 40, 199, 1999, 2000, 2001, 65535};
    const QImage start = PatternSurface();
    for (std::uint16_t cs : sizes) {
        SCOPED_TRACE(cs);
        // The renderer is kept while the size changes, so tiles cached for the previous size must
        // not show up in this drawing.
        surface = start;
        QImage reference = start;
        ASSERT_TRUE(Redraw("100", "100", cs));
        ReferenceRedraw(reference, grid, 100, 100, cs);
        ASSERT_EQ(surface, reference);

        QImage cells = start;
        // A second renderer with its own image keeps the single-cell drawing apart from the full
        // redraw. The loop also visits cells far off the surface, so DrawCell has to cope with
        // those itself.
        MapRenderer single(cells);
        for (int x = 1; x <= 100; ++x) {
            for (int y = 1; y <= 100; ++y) {
                single.DrawCell(grid, x, y, cs);
            }
        }
        ASSERT_EQ(cells, reference);
        // Whatever the cell size, the cache holds at most 7 tiles (Ized once
        // for both army states) of 19 picture rows and one white row, each
        // cut to the surface's width, and their row offsets.
        EXPECT_LE(renderer.cacheBytes(), std::size_t(7) * (20 + 1) * 2000 * 4);
    }
}

TEST_F(RendererTest, SquaresLeftOfOrAboveTheSurfaceAreClipped) {
    const QImage start = PatternSurface();
    for (std::uint16_t cs : {std::uint16_t(5), std::uint16_t(20), std::uint16_t(30)}) {
        surface = start;
        QImage reference = start;
        // Cell 0 starts at 1 - cs. At size 20 it covers -19 to 0, so only its last pixel lands on
        // the surface, at (0, 0). The next tile shows just its bottom row, from column 1 on.
        renderer.DrawTile({Picture::Ibaz, KeyBlack}, 0, 0, cs);
        renderer.DrawTile({Picture::Isk, KeyBlack}, 1, 0, cs);
        BrushCopy(reference, QRect(1 - cs, 1 - cs, cs, cs), PictureImage(Picture::Ibaz),
                  QRect(1, 1, cs - 1, cs - 1), KeyBlack);
        BrushCopy(reference, QRect(1, 1 - cs, cs, cs), PictureImage(Picture::Isk),
                  QRect(1, 1, cs - 1, cs - 1), KeyBlack);
        EXPECT_EQ(surface, reference) << cs;
    }
}

TEST_F(RendererTest, KindOutside1To4KeepsWhatTheSquareHeld) {
    ASSERT_TRUE(Redraw("10", "10", 20));
    const QImage drawn = surface.copy();
    for (std::uint8_t kind : {std::uint8_t(0), std::uint8_t(5), std::uint8_t(255)}) {
        grid[3][4].kind = kind;
        grid[3][4].unitCount = 2;
        // The surface is not cleared between redraws, so the square can only hold what the first
        // one drew.
        ASSERT_TRUE(Redraw("10", "10", 20));
        EXPECT_EQ(surface, drawn) << int(kind); // the old grass square stays
    }
    surface = MakeSurface(); // and on a fresh surface it stays white
    ASSERT_TRUE(Redraw("10", "10", 20));
    // 400 is the full 20 by 20 square.
    EXPECT_EQ(CountInCell(3, 4, 20, BrushWhite), 400);
}

TEST_F(RendererTest, ShrinkingHidesSquaresWithoutErasingThem) {
    ASSERT_TRUE(Redraw("10", "10", 20));
    const QImage grass = surface.copy();
    for (int x = 6; x <= 10; ++x) {
        for (int y = 1; y <= 10; ++y) {
            grid[x][y].kind = KindZed;
        }
    }
    ASSERT_EQ(Redraw("5", "5", 20), QSize(100, 100));
    EXPECT_EQ(surface, grass); // columns 6..10 keep their old drawing
    ASSERT_EQ(Redraw("10", "10", 20), QSize(200, 200));
    // Column 8 covers pixels 141 to 160, so x = 150 lies inside a changed cell. The next check
    // uses x = 90 in column 5, whose cell was not changed.
    EXPECT_EQ(surface.pixel(8 * 20 - 10, 15), KeyBlack); // drawn again from the grid
    EXPECT_EQ(surface.pixel(5 * 20 - 10, 15), grass.pixel(5 * 20 - 10, 15));
}

TEST_F(RendererTest, SizeTexts) {
    enum Outcome { Silent, Error, Drawn };
    struct Case {
        const char* w;
        const char* h;
        std::uint16_t cs;
        Outcome outcome;
        QSize size;            // for Drawn
        const char* errorText; // for Error
    };
    // Silent covers texts that IsNumber rejects and sizes of zero or less. Error covers texts that
    // pass IsNumber but do not convert to an integer, including 3000000000, which exceeds a signed
    // 32-bit value. The 150-wide map reports all 3000 pixels although only 100 columns exist to
    // draw.
    const Case cases[] = {
        {"", "10", 20, Silent, {}, ""},
        {"10", "", 20, Silent, {}, ""},
        {"abc", "10", 20, Silent, {}, ""},
        {"0", "10", 20, Silent, {}, ""},
        {"-5", "10", 20, Silent, {}, ""},
        {"10", "0", 20, Silent, {}, ""},
        {"10", "-1", 20, Silent, {}, ""},
        {"$A", "10", 20, Silent, {}, ""},   // the conversion would take it, IsNumber does not
        {"1.5", "abc", 20, Silent, {}, ""}, // both texts pass IsNumber before any conversion
        {"0", "1.5", 20, Silent, {}, ""},   // W <= 0 stops before H is converted
        {"1.5", "10", 20, Error, {}, "1.5"},
        {"10", "1.5", 20, Error, {}, "1.5"},
        {"2e1", "10", 20, Error, {}, "2e1"},
        {"@101", "10", 20, Error, {}, "@101"},
        {"10", "3000000000", 20, Error, {}, "3000000000"},
        {" 10", "+3", 20, Drawn, {200, 60}, ""},
        {"150", "100", 20, Drawn, {3000, 2000}, ""},
        {"2147483647", "2147483647", 65535, Drawn, {MaxImageExtent, MaxImageExtent}, ""},
    };
    Scatter(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.w) + " x " + c.h);
        surface = MakeSurface();
        const QImage before = surface.copy();
        switch (c.outcome) {
        case Silent:
            EXPECT_FALSE(Redraw(c.w, c.h, c.cs));
            EXPECT_EQ(surface, before);
            break;
        case Error:
            // ADD_FAILURE is reached only if Redraw returns normally; an exception of another type
            // is left to GoogleTest, which reports it as a failure.
            try {
                Redraw(c.w, c.h, c.cs);
                ADD_FAILURE() << "no conversion error";
            } catch (const ConvertError& e) {
                EXPECT_EQ(e.text(), c.errorText);
                EXPECT_EQ(std::string(e.what()),
                          std::string("'") + c.errorText + "' is not a valid integer value");
            }
            EXPECT_EQ(surface, before); // nothing drawn
            break;
        case Drawn: {
            EXPECT_EQ(Redraw(c.w, c.h, c.cs), c.size);
            QImage reference = before;
            // The pixel size is divided back into cells: 200 / 20 = 10 and 60 / 20 = 3. A
            // saturated size no longer gives the true cell count, but it still exceeds 100, so the
            // cap yields the right range.
            ReferenceRedraw(reference, grid, std::min(c.size.width() / c.cs, 100),
                            std::min(c.size.height() / c.cs, 100), c.cs);
            EXPECT_EQ(surface, reference);
            break;
        }
        }
    }
}
