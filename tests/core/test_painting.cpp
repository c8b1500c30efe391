// The mouse's effect on the map without a window: the order of PaintCell's
// checks decides when the user sees an error and when nothing happens.
#include "Painting.h"
#include "model/EditHistory.h"
#include "model/Errors.h"
#include "model/GridLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace kv;

namespace {
class PaintingTest : public ::testing::Test {
protected:
    void SetUp() override { ClearMap(grid); }
    Grid grid = {};
};
} // namespace

TEST_F(PaintingTest, SizeChecksComeFirstAndOnlyTheyReportErrors) {
    // A fractional size fails before the held flag is looked at.
    EXPECT_THROW(PaintCell(grid, 0, 0, 1, false, {"1.5", "10", "", "1"}), ConvertError);
    EXPECT_THROW(PaintCell(grid, 0, 0, 1, true, {"10", "2e1", "", "1"}), ConvertError);
    // Texts that are no number, or sizes of 0 and below, stop silently.
    for (const char* w : {"", "abc", "$10", "0", "-3"}) {
        EXPECT_FALSE(PaintCell(grid, 0, 0, 4, true, {w, "10", "", "1"})) << w;
    }
    EXPECT_EQ(grid[1][1].kind, KindNorm);
    // The cell is checked against the sizes before the held flag.
    EXPECT_FALSE(PaintCell(grid, 10, 0, 4, true, {"10", "10", "", "1"}));
    EXPECT_FALSE(PaintCell(grid, -1, 0, 4, true, {"10", "10", "", "1"}));
    EXPECT_FALSE(PaintCell(grid, 2, 2, 4, false, {"10", "10", "", "1"}));
    EXPECT_EQ(grid[3][3].kind, KindNorm);
}

TEST_F(PaintingTest, NothingBeyondTheGridEvenWithLargerSizes) {
    EXPECT_TRUE(PaintCell(grid, 99, 99, 3, true, {"150", "150", "", "1"}));
    EXPECT_EQ(grid[100][100].kind, KindSk);
    EXPECT_FALSE(PaintCell(grid, 100, 0, 3, true, {"150", "150", "", "1"}));
    EXPECT_FALSE(PaintCell(grid, 0, 100, 3, true, {"150", "150", "", "1"}));
}

TEST_F(PaintingTest, TerrainToolsChooseTheTileByCount) {
    grid[2][2].unitName = "A";
    grid[2][2].unitCount = 4;
    const auto drawn = PaintCell(grid, 1, 1, 2, true, {"10", "10", "", "1"});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->x, 2);
    EXPECT_EQ(drawn->tile.picture, Picture::IbazA);
    EXPECT_EQ(PaintCell(grid, 1, 1, 4, true, {"10", "10", "", "1"})->tile.picture, Picture::Ized);
    EXPECT_EQ(grid[2][2].unitCount, 4); // the army stays under the wall
}

TEST_F(PaintingTest, ArmyTool) {
    grid[1][1].kind = KindZed;
    EXPECT_FALSE(PaintCell(grid, 0, 0, 5, true, {"10", "10", "Komar", "5"}));
    EXPECT_TRUE(grid[1][1].unitName.empty());

    // The count is not looked at for the picture; a bad count keeps the old
    // one, takes the name and draws nothing.
    auto drawn = PaintCell(grid, 1, 0, 5, true, {"10", "10", "Komar", "0"});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->tile.picture, Picture::InormA);
    grid[2][1].unitCount = 9;
    EXPECT_FALSE(PaintCell(grid, 1, 0, 5, true, {"10", "10", "Vosa", "1.5"}));
    EXPECT_EQ(grid[2][1].unitName.view(), "Vosa");
    EXPECT_EQ(grid[2][1].unitCount, 9);

    // A kind outside the four takes the army but has no picture.
    grid[3][1].kind = 8;
    EXPECT_FALSE(PaintCell(grid, 2, 0, 5, true, {"10", "10", "Vosa", "70000"}));
    EXPECT_EQ(grid[3][1].unitCount, 4464);
}

TEST(StatusTexts, PositionAndArmy) {
    const struct {
        int cx, cy;
        const char* text;
    } positions[] = {{0, 0, "A : 0"},  {2, 4, "C : 4"},     {26, 1, "[ : 1"},
                     {32, 0, "a : 0"}, {99, 9, "\xA4 : 9"}, {-1, -1, "@ : -1"}};
    for (const auto& p : positions) {
        EXPECT_EQ(StatusPositionText(p.cx, p.cy), p.text);
    }
    Grid grid = {};
    grid[3][5].unitName = "Kom\xE1r";
    grid[3][5].unitCount = 65535;
    grid[4][5].unitCount = 3; // a count without a name is no army here
    EXPECT_EQ(StatusArmyText(grid, 2, 4), "65535 x Kom\xE1r");
    EXPECT_EQ(StatusArmyText(grid, 3, 4), "bez arm\xE1"
                                          "dy");
    EXPECT_EQ(StatusArmyText(grid, -1, -1), "bez arm\xE1"
                                            "dy"); // row and column 0
    EXPECT_EQ(StatusArmyText(grid, -5, 200), "bez arm\xE1"
                                             "dy"); // outside the grid
    EXPECT_EQ(PointerIndex(-1, 20), 0);             // truncating division
    EXPECT_EQ(PointerIndex(-20, 20), -1);
}

namespace {
using Cells = std::vector<std::pair<int, int>>;

// With cells of one pixel, a pointer's pixel and its cell are one.
Cells Walk(int x0, int y0, int x1, int y1, std::uint16_t cs = 1) {
    Cells cells;
    WalkSegment(x0, y0, x1, y1, cs, [&](int x, int y) { cells.emplace_back(x, y); });
    return cells;
}

// Whether the segment from (x0, y0) to (x1, y1) meets the closed square of
// side 1 around (cx, cy): the cells a pointer moving along it passes over.
bool SegmentMeetsCell(double x0, double y0, double x1, double y1, int cx, int cy) {
    double t0 = 0, t1 = 1;
    const double d[2] = {x1 - x0, y1 - y0};
    const double p[2] = {x0, y0};
    const double lo[2] = {cx - 0.5, cy - 0.5};
    for (int a = 0; a < 2; ++a) {
        if (d[a] == 0) {
            if (p[a] < lo[a] || p[a] > lo[a] + 1) {
                return false;
            }
            continue;
        }
        double ta = (lo[a] - p[a]) / d[a];
        double tb = (lo[a] + 1 - p[a]) / d[a];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1 + 1e-12;
}
} // namespace

TEST(GridLine, EveryLineIsAConnectedRunOfTheCellsItCrosses) {
    // Every pair of cells within 8 x 8, both directions, and a few long ones.
    std::vector<std::array<int, 4>> lines;
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            lines.push_back({a % 8, a / 8, b % 8, b / 8});
        }
    }
    lines.push_back({0, 0, 99, 99});
    lines.push_back({99, 0, 0, 37});
    lines.push_back({-250, 3, 1000, -7});
    for (const auto& [x0, y0, x1, y1] : lines) {
        const Cells cells = Walk(x0, y0, x1, y1);
        const std::string line = std::to_string(x0) + "," + std::to_string(y0) + " to " +
                                 std::to_string(x1) + "," + std::to_string(y1);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(std::abs(x1 - x0) + std::abs(y1 - y0) + 1))
            << line;
        EXPECT_EQ(cells.front(), std::make_pair(x0, y0)) << line;
        EXPECT_EQ(cells.back(), std::make_pair(x1, y1)) << line;
        EXPECT_EQ(std::set(cells.begin(), cells.end()).size(), cells.size()) << line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto [x, y] = cells[i];
            ASSERT_TRUE(SegmentMeetsCell(x0, y0, x1, y1, x, y)) << line << ": " << x << "," << y;
            if (i > 0) {
                const auto [px, py] = cells[i - 1];
                ASSERT_EQ(std::abs(x - px) + std::abs(y - py), 1) << line; // sides shared
            }
        }
    }
    // Where the segment meets a corner exactly, the column goes first.
    EXPECT_EQ(Walk(0, 0, 2, 2), (Cells{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}));
    EXPECT_EQ(Walk(2, 0, 0, 2), (Cells{{2, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}}));
}

// With larger cells the segment runs between the pointer's pixels, not the
// cells' centres: exactly the cells it crosses, whatever the pixels within
// their cells. The cells are those of the pointer's truncating division, so
// index 0 reaches from -(cs - 1) to cs - 1; a segment that crosses into the
// image from left of or above it walks over those edges as they are.
TEST(GridLine, TheCellsBetweenTwoPixelsAreThoseTheSegmentCrosses) {
    // Whether the segment between the pixels' centres meets the square of cell
    // (ci, ri), closed or only its inside.
    const auto meets = [](int cs, int x0, int y0, int x1, int y1, int ci, int ri, bool inside) {
        const auto edge = [cs](int k) { return k >= 1 ? k * cs : (k - 1) * cs + 1; };
        double t0 = 0, t1 = 1;
        const double p[2] = {x0 + 0.5, y0 + 0.5};
        const double d[2] = {x1 - x0 + 0.0, y1 - y0 + 0.0};
        const double lo[2] = {edge(ci) + 0.0, edge(ri) + 0.0};
        const double hi[2] = {edge(ci + 1) + 0.0, edge(ri + 1) + 0.0};
        for (int a = 0; a < 2; ++a) {
            if (d[a] == 0) {
                if (p[a] < lo[a] || p[a] > hi[a]) {
                    return false;
                }
                continue;
            }
            double ta = (lo[a] - p[a]) / d[a];
            double tb = (hi[a] - p[a]) / d[a];
            if (ta > tb) {
                std::swap(ta, tb);
            }
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return inside ? t0 < t1 - 1e-9 : t0 <= t1 + 1e-9;
    };
    std::mt19937 rng(2026);
    for (const int cs : {1, 2, 20, 37}) {
        // Pixels from three cells left of and above the image to eight cells in.
        const auto pixel = [&] { return static_cast<int>(rng() % (11 * cs)) - 3 * cs; };
        for (int n = 0; n < 1500; ++n) {
            const int x0 = pixel(), y0 = pixel(), x1 = pixel(), y1 = pixel();
            const Cells cells = Walk(x0, y0, x1, y1, static_cast<std::uint16_t>(cs));
            const std::string line = "cs " + std::to_string(cs) + ": " + std::to_string(x0) + "," +
                                     std::to_string(y0) + " to " + std::to_string(x1) + "," +
                                     std::to_string(y1);
            ASSERT_EQ(cells.front(), std::make_pair(x0 / cs, y0 / cs)) << line;
            ASSERT_EQ(cells.back(), std::make_pair(x1 / cs, y1 / cs)) << line;
            const std::set<std::pair<int, int>> visited(cells.begin(), cells.end());
            ASSERT_EQ(visited.size(), cells.size()) << line;
            for (std::size_t i = 1; i < cells.size(); ++i) {
                ASSERT_EQ(std::abs(cells[i].first - cells[i - 1].first) +
                              std::abs(cells[i].second - cells[i - 1].second),
                          1)
                    << line;
            }
            for (int ci = -4; ci < 9; ++ci) {
                for (int ri = -4; ri < 9; ++ri) {
                    const bool walked = visited.count({ci, ri}) != 0;
                    if (walked) {
                        ASSERT_TRUE(meets(cs, x0, y0, x1, y1, ci, ri, false))
                            << line << ": " << ci << "," << ri;
                    } else {
                        ASSERT_FALSE(meets(cs, x0, y0, x1, y1, ci, ri, true))
                            << line << ": " << ci << "," << ri;
                    }
                }
            }
        }
    }
    constexpr int cs = 20;
    // Pixels in one column of cells, yet not on one line of centres: the
    // segment from the top left of cell (0, 0) to the bottom of cell (2, 1)
    // stays in row 0 through column 2.
    EXPECT_EQ(Walk(1, 1, 59, 21, cs), (Cells{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
    // A pixel less than a cell left of the image counts as column 0, as the
    // pointer's cell does; one a cell further as column -1.
    EXPECT_EQ(Walk(-5, 10, 25, 10, cs), (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(Walk(-25, 10, 5, 10, cs), (Cells{{-1, 0}, {0, 0}}));
    // From left of the image up into it: the pointer reaches column 1 (pixel
    // 20) at row 2, and column 2 (pixel 40) at row 0.
    EXPECT_EQ(Walk(-25, 150, 50, -5, cs), (Cells{{-1, 7},
                                                 {-1, 6},
                                                 {0, 6},
                                                 {0, 5},
                                                 {0, 4},
                                                 {0, 3},
                                                 {0, 2},
                                                 {1, 2},
                                                 {1, 1},
                                                 {1, 0},
                                                 {2, 0}}));
}

TEST_F(PaintingTest, LinePaintsEveryCellBetweenTwoReportsOnce) {
    const PaintFields fields{"100", "100", "Vosa", "3"};
    // Across the whole map in one move: a 4-connected line of mud.
    EditHistory history;
    const auto drawn = PaintLine(grid, {0, 0}, {99, 99}, 1, 2, true, fields, &history);
    EXPECT_EQ(drawn.size(), 198u); // the first cell is the press's
    EXPECT_EQ(grid[1][1].kind, KindNorm);
    int painted = 0;
    for (int x = 1; x <= 100; ++x) {
        for (int y = 1; y <= 100; ++y) {
            painted += grid[x][y].kind == KindBaz;
        }
    }
    EXPECT_EQ(painted, 198);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(grid[drawn[i].x][drawn[i].y].kind, KindBaz);
        if (i > 0) {
            EXPECT_EQ(std::abs(drawn[i].x - drawn[i - 1].x) + std::abs(drawn[i].y - drawn[i - 1].y),
                      1);
        }
    }
    // Each change went to the history: one undo takes the line back.
    history.EndStroke();
    ASSERT_TRUE(history.Undo(grid));
    for (const CellToDraw& cell : drawn) {
        EXPECT_EQ(grid[cell.x][cell.y].kind, KindNorm);
    }

    // A report in the same cell paints that cell.
    EXPECT_EQ(PaintLine(grid, {4, 4}, {4, 4}, 1, 3, true, fields).size(), 1u);
    EXPECT_EQ(grid[5][5].kind, KindSk);

    // The army tool places an army on every cell of the line, but on walls.
    grid[3][1].kind = KindZed;
    EXPECT_EQ(PaintLine(grid, {0, 0}, {4, 0}, 1, 5, true, fields).size(), 3u);
    for (int x = 2; x <= 5; ++x) {
        EXPECT_EQ(grid[x][1].unitName.view(), x == 3 ? "" : "Vosa") << x;
    }
    EXPECT_TRUE(grid[1][1].unitName.empty());
}

TEST_F(PaintingTest, LineBeyondTheMapPaintsOnlyItsCellsOnTheMap) {
    // From far left of a 10 x 10 map to its inside: columns from index 0.
    const auto drawn = PaintLine(grid, {-40, 2}, {4, 2}, 1, 4, true, {"10", "10", "", "1"});
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn.front().x, 1);
    EXPECT_EQ(drawn.back().x, 5);
    EXPECT_EQ(grid[6][3].kind, KindNorm);
    for (int y = 0; y <= 100; ++y) {
        EXPECT_EQ(grid[0][y].kind, 0);
    }
    // Not held, or a size that is no number: nothing; a fractional size
    // fails before any cell changes.
    EXPECT_TRUE(PaintLine(grid, {0, 5}, {9, 5}, 1, 4, false, {"10", "10", "", "1"}).empty());
    EXPECT_TRUE(PaintLine(grid, {0, 5}, {9, 5}, 1, 4, true, {"x", "10", "", "1"}).empty());
    EXPECT_THROW(PaintLine(grid, {0, 5}, {9, 5}, 1, 4, true, {"10", "1.5", "", "1"}), ConvertError);
    for (int x = 1; x <= 10; ++x) {
        EXPECT_EQ(grid[x][6].kind, KindNorm);
    }
}
