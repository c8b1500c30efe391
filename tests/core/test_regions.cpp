// Region edits without a window: the cells of shapes and fills, blocks of
// cells copied, cleared, pasted and moved, the map resized with an anchor, and
// each edit one step of the history.
#include "Painting.h"
#include "model/EditHistory.h"
#include "model/Errors.h"
#include "model/Regions.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace kv;

namespace {

// A grid written as text: rows from the top separated by " | ", cells by
// spaces; a cell is its terrain (n b s z, ? for another kind) followed, when
// it holds an army, by a digit d for the army "Vd" of d insects, or by "*"
// for any other army.
struct Board {
    Grid grid = {};
    EditHistory history;

    explicit Board(const std::string& text = "") {
        ClearMap(grid);
        std::istringstream rows(text);
        std::string row;
        int y = 1;
        while (std::getline(rows, row, '|')) {
            std::istringstream cells(row);
            std::string cell;
            for (int x = 1; cells >> cell; ++x) {
                MapCell& c = grid[x][y];
                c.kind = static_cast<std::uint8_t>(std::string("?nbsz").find(cell[0]));
                if (cell.size() > 1) {
                    c.unitName = std::string("V") + cell[1];
                    c.unitCount = static_cast<std::uint16_t>(cell[1] - '0');
                }
            }
            ++y;
        }
    }

    std::string Show(int columns, int rows) const {
        std::string text;
        for (int y = 1; y <= rows; ++y) {
            for (int x = 1; x <= columns; ++x) {
                const MapCell& c = grid[x][y];
                text += c.kind >= 1 && c.kind <= 4 ? "?nbsz"[c.kind] : '?';
                if (c.unitCount >= 1 && c.unitCount <= 9 &&
                    c.unitName.view() == "V" + std::to_string(c.unitCount)) {
                    text += static_cast<char>('0' + c.unitCount);
                } else if (!c.unitName.empty() || c.unitCount != 0) {
                    text += '*';
                }
                text += x < columns ? " " : "";
            }
            text += y < rows ? " | " : "";
        }
        return text;
    }
};

std::string Cells(const std::vector<CellPos>& cells) {
    std::string text;
    for (const CellPos p : cells) {
        text += (text.empty() ? "" : " ") + std::to_string(p.x) + "," + std::to_string(p.y);
    }
    return text;
}

std::string Rect(const CellRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height);
}

bool SameGrid(const Grid& a, const Grid& b) {
    for (int x = 0; x < GridExtent; ++x) {
        for (int y = 0; y < GridExtent; ++y) {
            if (!(a[x][y] == b[x][y])) {
                return false;
            }
        }
    }
    return true;
}

// Every terrain, armies on a third of the cells, also under walls, and cells
// of a kind outside the four.
void FillMixed(Grid& grid, unsigned seed) {
    std::mt19937 rng(seed);
    for (int x = 1; x <= GridMax; ++x) {
        for (int y = 1; y <= GridMax; ++y) {
            MapCell& c = grid[x][y];
            c.kind = static_cast<std::uint8_t>(rng() % 50 == 0 ? 9 : 1 + rng() % 4);
            if (rng() % 3 == 0) {
                c.unitName = "Mravenec";
                c.setCount(1 + rng() % 1000);
            }
        }
    }
}

} // namespace

TEST(RegionShapes, RectanglesBetweenTwoCellsAndTheirPartOnTheMap) {
    const MapArea map{5, 4};
    const struct {
        CellPos a, b;
        const char* rect;
        const char* clipped;
    } cases[] = {
        {{2, 3}, {4, 1}, "2,1 3x3", "2,1 3x3"},
        {{3, 3}, {3, 3}, "3,3 1x1", "3,3 1x1"},
        {{0, 0}, {9, 9}, "0,0 10x10", "1,1 5x4"},
        {{-3, 2}, {1, 2}, "-3,2 5x1", "1,2 1x1"},
        {{6, 1}, {8, 4}, "6,1 3x4", "1,1 0x0"},
        {{INT_MAX, 2}, {1, 1}, "1,1 2147483647x2", "1,1 5x2"},
    };
    for (const auto& c : cases) {
        const CellRect r = RectBetween(c.a, c.b);
        EXPECT_EQ(Rect(r), c.rect);
        EXPECT_EQ(Rect(ClipToMap(r, map)), c.clipped) << c.rect;
    }
    // No map, or an area claiming more than the grid: held to the grid.
    EXPECT_TRUE(ClipToMap({1, 1, 5, 5}, {0, 7}).empty());
    EXPECT_EQ(Rect(ClipToMap({90, 1, 50, 1}, {500, 500})), "90,1 11x1");
}

TEST(RegionShapes, LineEndsSnapToTheNearestOfEightDirections) {
    const CellPos from{10, 10};
    const struct {
        CellPos to, end;
    } cases[] = {
        {{10, 10}, {10, 10}}, // no move
        {{15, 11}, {15, 10}}, // east
        {{3, 9}, {3, 10}},    // west
        {{11, 15}, {10, 15}}, // south
        // Legs of 2 and 5: just under tan 22.5 degrees, along the axis.
        {{12, 5}, {10, 5}},
        {{15, 8}, {15, 10}},
        {{13, 11}, {13, 10}}, // 1 of 3 too
        // Diagonals: the cell of the diagonal nearest the pointer, a half
        // rounded toward the longer leg.
        {{15, 13}, {14, 14}},
        {{7, 14}, {6, 14}},
        {{12, 11}, {12, 12}},
        {{5, 5}, {5, 5}},
    };
    for (const auto& c : cases) {
        const CellPos end = SnapLineEnd(from, c.to);
        EXPECT_EQ(Cells({end}), Cells({c.end})) << Cells({c.to});
    }
    // Far ends stay exact in direction and within range.
    EXPECT_EQ(Cells({SnapLineEnd({0, 0}, {INT_MAX, INT_MIN})}), "2147483647,-2147483648");
    EXPECT_EQ(Cells({SnapLineEnd({INT_MIN, 0}, {INT_MAX, 3})}), "2147483647,0");
}

TEST(RegionShapes, LinesAreGapFreeAndOnlyOnTheMap) {
    const MapArea map{5, 4};
    const struct {
        CellPos from, to;
        const char* cells;
    } cases[] = {
        {{1, 1}, {5, 1}, "1,1 2,1 3,1 4,1 5,1"},
        {{3, 3}, {3, 3}, "3,3"},
        {{1, 1}, {3, 3}, "1,1 2,1 2,2 3,2 3,3"}, // 4-connected, the column first
        {{4, 4}, {1, 2}, "4,4 3,4 3,3 2,3 2,2 1,2"},
        {{-3, 2}, {2, 2}, "1,2 2,2"}, // in from off the map
        {{4, 4}, {9, 4}, "4,4 5,4"},  // out over the east edge
        {{0, 5}, {9, 0}, "1,4 2,4 3,4 3,3 4,3 5,3 5,2"},
        {{6, 1}, {9, 4}, ""}, // wholly beside the map
        {{-100000, 2}, {-1, 2}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cells(LineCells(c.from, c.to, map)), c.cells)
            << Cells({c.from}) << " to " << Cells({c.to});
    }
    EXPECT_TRUE(LineCells({1, 1}, {3, 3}, {0, 0}).empty());
}

TEST(RegionShapes, RectanglesAndOutlinesRowByRow) {
    const MapArea map{5, 4};
    const struct {
        CellPos a, b;
        bool outline;
        const char* cells;
    } cases[] = {
        {{2, 1}, {3, 2}, false, "2,1 3,1 2,2 3,2"},
        {{1, 1}, {3, 3}, true, "1,1 2,1 3,1 1,2 3,2 1,3 2,3 3,3"}, // the centre left out
        {{4, 4}, {4, 4}, true, "4,4"},
        {{2, 1}, {2, 3}, true, "2,1 2,2 2,3"}, // one column: all border
        {{1, 2}, {4, 3}, true, "1,2 2,2 3,2 4,2 1,3 2,3 3,3 4,3"},
        // Reaching off the map: only the part of its border on the map.
        {{-2, -2}, {3, 3}, true, "3,1 3,2 1,3 2,3 3,3"},
        {{2, 2}, {9, 9}, true, "2,2 3,2 4,2 5,2 2,3 2,4"},
        {{0, 0}, {6, 5}, true, ""}, // the map lies inside it
        {{0, 0},
         {6, 5},
         false,
         "1,1 2,1 3,1 4,1 5,1 1,2 2,2 3,2 4,2 5,2 "
         "1,3 2,3 3,3 4,3 5,3 1,4 2,4 3,4 4,4 5,4"},
        // A drag far off the map: only the cells on it, nothing walked beside.
        {{1, 1}, {-100000, -100000}, false, "1,1"},
        {{5, 4}, {INT_MAX, INT_MAX}, true, "5,4"},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, true, ""},
        {{INT_MIN, 2}, {INT_MAX, 3}, false, "1,2 2,2 3,2 4,2 5,2 1,3 2,3 3,3 4,3 5,3"},
        {{6, 1}, {9, 4}, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cells(RectCells(c.a, c.b, c.outline, map)), c.cells)
            << Cells({c.a}) << " to " << Cells({c.b}) << (c.outline ? " outline" : "");
    }
    EXPECT_EQ(RectCells({1, 1}, {100, 100}, false, {100, 100}).size(), 10'000u);
    EXPECT_EQ(RectCells({1, 1}, {100, 100}, true, {100, 100}).size(), 396u);
}

TEST(RegionFill, TheSameTerrainFourConnectedWithinTheMap) {
    const struct {
        const char* map;
        MapArea area;
        CellPos start;
        const char* cells; // sorted by column, then row
    } cases[] = {
        // Diagonal neighbours are no part of it; armies do not matter.
        {"n n b | n2 b n | b n n", {3, 3}, {1, 1}, "1,1 1,2 2,1"},
        {"n n b | n2 b n | b n n", {3, 3}, {3, 3}, "2,3 3,2 3,3"},
        {"n n b | n2 b n | b n n", {3, 3}, {2, 2}, "2,2"},
        // A spiral: runs of one column joined only through the others.
        {"n z n n n | n z n z n | n z z z n | n n n n n",
         {5, 4},
         {3, 2},
         "1,1 1,2 1,3 1,4 2,4 3,1 3,2 3,4 4,1 4,4 5,1 5,2 5,3 5,4"},
        // The map's edge stops it, however far the terrain goes on.
        {"", {3, 2}, {2, 2}, "1,1 1,2 2,1 2,2 3,1 3,2"},
        // Off the map: nothing.
        {"", {3, 2}, {4, 1}, ""},
        {"", {3, 2}, {0, 1}, ""},
        {"", {0, 0}, {1, 1}, ""},
    };
    for (const auto& c : cases) {
        const auto board = std::make_unique<Board>(c.map);
        std::vector<CellPos> cells = FloodCells(board->grid, c.start, c.area);
        std::sort(cells.begin(), cells.end(),
                  [](CellPos a, CellPos b) { return std::pair(a.x, a.y) < std::pair(b.x, b.y); });
        EXPECT_EQ(Cells(cells), c.cells) << c.map << " from " << Cells({c.start});
    }
}

TEST(RegionFill, MatchesAPlainSearchOnRandomMaps) {
    // Two terrains make winding regions; each start checked against a
    // breadth-first search of four neighbours.
    const auto board = std::make_unique<Board>();
    std::mt19937 rng(20);
    for (int round = 0; round < 40; ++round) {
        const MapArea area{static_cast<int>(1 + rng() % 100), static_cast<int>(1 + rng() % 100)};
        for (int x = 1; x <= GridMax; ++x) {
            for (int y = 1; y <= GridMax; ++y) {
                board->grid[x][y].kind = static_cast<std::uint8_t>(1 + (rng() % 100 < 55));
            }
        }
        const CellPos start{static_cast<int>(1 + rng() % area.columns),
                            static_cast<int>(1 + rng() % area.rows)};
        std::set<std::pair<int, int>> expected{{start.x, start.y}};
        std::vector<CellPos> queue{start};
        const std::uint8_t kind = board->grid[start.x][start.y].kind;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const CellPos p = queue[i];
            for (const CellPos n : {CellPos{p.x - 1, p.y}, CellPos{p.x + 1, p.y},
                                    CellPos{p.x, p.y - 1}, CellPos{p.x, p.y + 1}}) {
                if (area.Contains(n) && board->grid[n.x][n.y].kind == kind &&
                    expected.insert({n.x, n.y}).second) {
                    queue.push_back(n);
                }
            }
        }
        const std::vector<CellPos> cells = FloodCells(board->grid, start, area);
        std::set<std::pair<int, int>> found;
        for (const CellPos p : cells) {
            found.insert({p.x, p.y});
        }
        EXPECT_EQ(found.size(), cells.size()) << "a cell twice, round " << round;
        EXPECT_EQ(found, expected) << "round " << round;
    }
}

TEST(RegionFill, PaintCellsFollowsPaintCellsRulesForEveryCell) {
    // Random cells on, beside and beyond maps of several sizes, every tool and
    // army fields good and bad: PaintCells gives each cell what PaintCell
    // gives it with the button held.
    const auto byCells = std::make_unique<Board>();
    const auto byCell = std::make_unique<Board>();
    std::mt19937 rng(5);
    const PaintFields fieldSets[] = {
        {"10", "7", "Vosa", "3"},       {"150", "64", "Komar", "x"},         {"1", "100", "", "0"},
        {"7", "10", "Moucha", "70000"}, {"100", "100", "Dlouhejmeno", "-1"},
    };
    for (const PaintFields& fields : fieldSets) {
        for (std::uint8_t tool = 0; tool <= 6; ++tool) {
            FillMixed(byCells->grid, tool);
            FillMixed(byCell->grid, tool);
            std::vector<CellPos> cells;
            for (int i = 0; i < 300; ++i) {
                cells.push_back(
                    {static_cast<int>(rng() % 104) - 1, static_cast<int>(rng() % 104) - 1});
            }
            std::vector<CellToDraw> expected;
            for (const CellPos p : cells) {
                if (const auto drawn =
                        PaintCell(byCell->grid, p.x - 1, p.y - 1, tool, true, fields)) {
                    expected.push_back(*drawn);
                }
            }
            const std::vector<CellToDraw> drawn = PaintCells(byCells->grid, cells, tool, fields);
            const std::string what = std::string(fields.width) + "x" + std::string(fields.height) +
                                     " tool " + std::to_string(tool);
            EXPECT_TRUE(SameGrid(byCells->grid, byCell->grid)) << what;
            ASSERT_EQ(drawn.size(), expected.size()) << what;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                EXPECT_EQ(drawn[i].x, expected[i].x) << what;
                EXPECT_EQ(drawn[i].y, expected[i].y) << what;
                EXPECT_EQ(drawn[i].tile.picture, expected[i].tile.picture) << what;
                EXPECT_EQ(drawn[i].tile.key, expected[i].tile.key) << what;
            }
        }
    }
}

TEST(RegionFill, SizeTextsAreConvertedOnceBeforeAnything) {
    const auto board = std::make_unique<Board>("n n | n n");
    const std::vector<CellPos> cells = RectCells({1, 1}, {2, 2}, false, {2, 2});
    // A fraction fails before any cell changes; no number at all paints nothing.
    EXPECT_THROW(PaintCells(board->grid, cells, 4, {"2", "1.5", "", ""}, &board->history),
                 ConvertError);
    std::vector<CellPos> touched;
    EXPECT_TRUE(
        PaintCells(board->grid, cells, 4, {"abc", "2", "", ""}, &board->history, &touched).empty());
    board->history.EndStroke();
    EXPECT_EQ(board->Show(2, 2), "n n | n n");
    EXPECT_FALSE(board->history.CanUndo());
    // Touched: every cell on the map painting went to, changed or not.
    board->grid[1][2].kind = KindSk;
    touched.clear();
    PaintCells(board->grid, {{1, 1}, {1, 2}, {3, 1}, {0, 0}}, 3, {"2", "2", "", ""}, nullptr,
               &touched);
    EXPECT_EQ(Cells(touched), "1,1 1,2");
}

TEST(RegionFill, FillsWithTerrainAndArmies) {
    const struct {
        const char* map;
        CellPos start;
        std::uint8_t tool;
        const char* after;
    } cases[] = {
        // Terrain keeps the armies; only the region changes.
        {"n n2 b | n b n | z z n", {1, 1}, 3, "s s2 b | s b n | z z n"},
        {"n n2 b | n b n | z z n", {3, 2}, 4, "n n2 b | n b z | z z z"},
        // The army tool: an army on every cell of the region.
        {"n n2 b | n b n | z z n", {1, 1}, 5, "n3 n3 b | n3 b n | z z n"},
        // A wall region with the army tool: nothing (not even the wall's
        // hidden army).
        {"z z5 b | n b n | z z n", {1, 1}, 5, "z z5 b | n b n | z z n"},
        // A fill with what the region is already: nothing.
        {"b b n | b b n | n n n", {2, 2}, 2, "b b n | b b n | n n n"},
    };
    for (const auto& c : cases) {
        const auto board = std::make_unique<Board>(c.map);
        const auto cells = FloodCells(board->grid, c.start, {3, 3});
        PaintCells(board->grid, cells, c.tool, {"3", "3", "V3", "3"}, &board->history);
        board->history.EndStroke();
        EXPECT_EQ(board->Show(3, 3), c.after) << c.map;
        const bool changed = std::string(c.map) != c.after;
        EXPECT_EQ(board->history.UndoSteps(), changed ? 1u : 0u) << c.map;
        if (changed) {
            board->history.Undo(board->grid);
            EXPECT_EQ(board->Show(3, 3), c.map);
        }
    }
    // The army tool over a rectangle holding walls passes the walls over.
    const auto board = std::make_unique<Board>("n z b | z5 s n");
    PaintCells(board->grid, RectCells({1, 1}, {3, 2}, false, {3, 2}), 5, {"3", "2", "V4", "4"});
    EXPECT_EQ(board->Show(3, 2), "n4 z b4 | z5 s4 n4");
}

TEST(RegionBlocks, CopyTakesThePartOnTheMapWallsWithoutArmies) {
    const auto board = std::make_unique<Board>("n1 z5 b | s2 n ? | b z n3");
    board->grid[3][2].kind = 9; // a kind outside the four comes along as it is
    const MapArea map{3, 3};
    const Region all = CopyRegion(board->grid, {1, 1, 3, 3}, map);
    ASSERT_EQ(all.width, 3);
    ASSERT_EQ(all.height, 3);
    EXPECT_EQ(all.at(0, 0).unitName.view(), "V1");
    EXPECT_EQ(all.at(1, 0).kind, KindZed);
    EXPECT_TRUE(all.at(1, 0).unitName.empty()); // the wall's army stays behind
    EXPECT_EQ(all.at(1, 0).unitCount, 0);
    EXPECT_EQ(all.at(2, 1).kind, 9);
    EXPECT_EQ(all.at(2, 2).unitCount, 3);
    EXPECT_EQ(board->Show(3, 3), "n1 z5 b | s2 n ? | b z n3"); // copying changes nothing
    // Partly off the map: the part on it, from its top left.
    const Region part = CopyRegion(board->grid, RectBetween({2, 2}, {7, -4}), map);
    ASSERT_EQ(part.width, 2);
    ASSERT_EQ(part.height, 2);
    EXPECT_EQ(part.at(0, 0).kind, KindZed);
    EXPECT_EQ(part.at(0, 1).kind, KindNorm);
    EXPECT_EQ(CopyRegion(board->grid, {4, 1, 2, 2}, map), Region{});
    EXPECT_EQ(CopyRegion(board->grid, {1, 1, 2, 2}, {0, 0}), Region{});
}

TEST(RegionBlocks, APastedWallBringsNoArmyAndABrokenRegionNothing) {
    const auto board = std::make_unique<Board>("n1 n2 | n3 n4");
    Region made{2, 1, {MapCell{KindZed, {}, 3}, MapCell{KindBaz, {}, 5}}};
    made.cells[0].unitName = "Vosa";
    PasteRegion(board->grid, made, {1, 1}, {2, 2}, &board->history);
    EXPECT_EQ(board->Show(2, 2), "z b* | n3 n4");
    EXPECT_EQ(board->grid[2][1].unitCount, 5); // a count without a name is an army too
    // Fewer cells than its size claims: nothing is read beyond them.
    const Region broken{2, 2, {MapCell{KindSk, {}, 0}}};
    PasteRegion(board->grid, broken, {1, 1}, {2, 2}, &board->history);
    EXPECT_EQ(board->Show(2, 2), "z b* | n3 n4");
    EXPECT_EQ(board->history.UndoSteps(), 1u);
}

TEST(RegionBlocks, ClearPasteAndMove) {
    const char* start = "n1 z5 b n | s2 n s n | b z n3 n";
    const MapArea map{4, 3};
    const auto copy = [&](const Board& b, CellRect r) { return CopyRegion(b.grid, r, map); };
    const struct {
        const char* what;
        std::function<void(Board&)> edit;
        const char* after;
    } cases[] = {
        {"clear",
         [&](Board& b) {
             ClearRegion(b.grid, {2, 1, 2, 2}, map, &b.history);
         },
         "n1 n n n | s2 n n n | b z n3 n"},
        {"clear off the map",
         [&](Board& b) {
             ClearRegion(b.grid, {3, 3, 9, 9}, map, &b.history);
         },
         "n1 z5 b n | s2 n s n | b z n n"},
        // Paste replaces terrain and army; a wall brings none.
        {"paste",
         [&](Board& b) {
             PasteRegion(b.grid, copy(b, {1, 1, 2, 2}), {3, 2}, map, &b.history);
         },
         "n1 z5 b n | s2 n n1 z | b z s2 n"},
        {"paste off the east and south",
         [&](Board& b) {
             PasteRegion(b.grid, copy(b, {1, 1, 2, 2}), {4, 3}, map, &b.history);
         },
         "n1 z5 b n | s2 n s n | b z n3 n1"},
        {"paste off the west and north",
         [&](Board& b) {
             PasteRegion(b.grid, copy(b, {1, 1, 3, 3}), {-1, -1}, map, &b.history);
         },
         "n3 z5 b n | s2 n s n | b z n3 n"},
        {"paste wholly off",
         [&](Board& b) {
             PasteRegion(b.grid, copy(b, {1, 1, 3, 3}), {INT_MAX, 1}, map, &b.history);
         },
         "n1 z5 b n | s2 n s n | b z n3 n"},
        // Move: the source cleared, then the block placed, overlapping or not.
        {"move right by one",
         [&](Board& b) {
             MoveRegion(b.grid, {1, 1, 2, 2}, 1, 0, map, &b.history);
         },
         "n n1 z n | n s2 n n | b z n3 n"},
        {"move up and left",
         [&](Board& b) {
             MoveRegion(b.grid, {2, 2, 3, 2}, -1, -1, map, &b.history);
         },
         "n s n n | z n3 n n | b n n n"},
        {"move partly off",
         [&](Board& b) {
             MoveRegion(b.grid, {1, 1, 2, 3}, 3, 1, map, &b.history);
         },
         "n n b n | n n s n1 | n n n3 s2"},
        {"move wholly off",
         [&](Board& b) {
             MoveRegion(b.grid, {1, 1, 1, 1}, INT_MAX, INT_MIN, map, &b.history);
         },
         "n z5 b n | s2 n s n | b z n3 n"},
        {"move by nothing",
         [&](Board& b) {
             MoveRegion(b.grid, {1, 1, 4, 3}, 0, 0, map, &b.history);
         },
         "n1 z5 b n | s2 n s n | b z n3 n"},
        // Removing an army: the terrain stays; a wall's hidden army goes too.
        {"remove army",
         [&](Board& b) {
             EXPECT_TRUE(RemoveArmy(b.grid, {1, 2}, map, &b.history));
         },
         "n1 z5 b n | s n s n | b z n3 n"},
        {"remove army under a wall",
         [&](Board& b) {
             EXPECT_TRUE(RemoveArmy(b.grid, {2, 1}, map, &b.history));
         },
         "n1 z b n | s2 n s n | b z n3 n"},
        {"remove no army",
         [&](Board& b) {
             EXPECT_FALSE(RemoveArmy(b.grid, {2, 2}, map, &b.history));
             EXPECT_FALSE(RemoveArmy(b.grid, {1, 1}, {0, 0}, &b.history));
             EXPECT_FALSE(RemoveArmy(b.grid, {5, 1}, map, &b.history));
         },
         "n1 z5 b n | s2 n s n | b z n3 n"},
    };
    for (const auto& c : cases) {
        const auto board = std::make_unique<Board>(start);
        board->grid[5][1] = MapCell{KindNorm, {}, 7}; // an army beside the map
        c.edit(*board);
        EXPECT_EQ(board->Show(4, 3), c.after) << c.what;
        EXPECT_EQ(board->grid[5][1].unitCount, 7) << c.what;
        // One step for each edit that changed anything, undone exactly.
        const bool changed = std::string(start) != c.after;
        EXPECT_EQ(board->history.UndoSteps(), changed ? 1u : 0u) << c.what;
        board->history.Undo(board->grid);
        EXPECT_EQ(board->Show(4, 3), start) << c.what;
        board->history.Redo(board->grid);
        EXPECT_EQ(board->Show(4, 3), c.after) << c.what;
    }
}

TEST(RegionBlocks, MoveReportsWhereTheBlockLies) {
    const MapArea map{10, 8};
    const struct {
        CellRect r;
        int dx, dy;
        const char* now;
    } cases[] = {
        {{2, 2, 3, 2}, 1, 1, "3,3 3x2"},
        {{2, 2, 3, 2}, 7, 0, "9,2 2x2"},   // partly off: the part on the map
        {{-5, -5, 8, 8}, 0, 1, "1,2 2x2"}, // the source clipped first
        {{2, 2, 3, 2}, -9, 0, "1,1 0x0"},
        {{2, 2, 3, 2}, 0, 0, "2,2 3x2"},
        {{11, 1, 3, 3}, -5, 0, "1,1 0x0"}, // nothing of it on the map: no move
    };
    for (const auto& c : cases) {
        const auto board = std::make_unique<Board>();
        EXPECT_EQ(Rect(MoveRegion(board->grid, c.r, c.dx, c.dy, map)), c.now) << Rect(c.r);
    }
    // A source beside the map moves nothing onto it.
    const auto board = std::make_unique<Board>();
    board->grid[12][2].kind = KindZed;
    MoveRegion(board->grid, {11, 1, 3, 3}, -5, 0, map);
    EXPECT_EQ(board->grid[7][2].kind, KindNorm);
    EXPECT_EQ(board->grid[12][2].kind, KindZed);
}

TEST(RegionResize, ShiftByAnchor) {
    // Columns 4 -> 7 (grow 3) or 7 -> 4, rows 5 -> 6 (grow 1) or 6 -> 5: the
    // centre takes the floor of half, toward the west and north.
    const struct {
        Anchor anchor;
        int growX, growY, shrinkX, shrinkY;
    } cases[] = {
        {{0, 0}, 0, 0, 0, 0},  {{1, 0}, 1, 0, -2, 0},  {{2, 0}, 3, 0, -3, 0},
        {{0, 1}, 0, 0, 0, -1}, {{1, 1}, 1, 0, -2, -1}, {{2, 1}, 3, 0, -3, -1},
        {{0, 2}, 0, 1, 0, -1}, {{1, 2}, 1, 1, -2, -1}, {{2, 2}, 3, 1, -3, -1},
    };
    for (const auto& c : cases) {
        const CellPos grow = ResizeShift({4, 5}, {7, 6}, c.anchor);
        const CellPos shrink = ResizeShift({7, 6}, {4, 5}, c.anchor);
        const std::string anchor = std::to_string(c.anchor.column) + std::to_string(c.anchor.row);
        EXPECT_EQ(Cells({grow}), Cells({{c.growX, c.growY}})) << anchor;
        EXPECT_EQ(Cells({shrink}), Cells({{c.shrinkX, c.shrinkY}})) << anchor;
    }
    EXPECT_EQ(Cells({ResizeShift({10, 10}, {12, 8}, {1, 1})}), "1,-1");
}

TEST(RegionResize, TheGridMovesWithTheAnchor) {
    // A 2 x 2 map in the top left with a cell beside it; grown to 4 x 4, or a
    // 4 x 4 map shrunk to 2 x 2. Five columns and rows shown.
    const char* small = "b s1 n z | z n2 n n";
    const char* large = "b s1 n z | z n2 b n | n s3 z b | s b n n4";
    const struct {
        bool grow;
        Anchor anchor;
        const char* after;
    } cases[] = {
        // North-west: nothing moves, also what lies beyond the new map.
        {true, {0, 0}, "b s1 n z n | z n2 n n n | n n n n n | n n n n n | n n n n n"},
        {true, {1, 0}, "n b s1 n z | n z n2 n n | n n n n n | n n n n n | n n n n n"},
        {true, {2, 0}, "n n b s1 n | n n z n2 n | n n n n n | n n n n n | n n n n n"},
        {true, {0, 1}, "n n n n n | b s1 n z n | z n2 n n n | n n n n n | n n n n n"},
        {true, {1, 1}, "n n n n n | n b s1 n z | n z n2 n n | n n n n n | n n n n n"},
        {true, {2, 1}, "n n n n n | n n b s1 n | n n z n2 n | n n n n n | n n n n n"},
        {true, {0, 2}, "n n n n n | n n n n n | b s1 n z n | z n2 n n n | n n n n n"},
        {true, {1, 2}, "n n n n n | n n n n n | n b s1 n z | n z n2 n n | n n n n n"},
        {true, {2, 2}, "n n n n n | n n n n n | n n b s1 n | n n z n2 n | n n n n n"},
        // Shrinking: cells moved off the grid are lost, what lies beyond the
        // new map keeps what was moved there.
        {false, {0, 0}, "b s1 n z n | z n2 b n n | n s3 z b n | s b n n4 n | n n n n n"},
        {false, {1, 1}, "n2 b n n n | s3 z b n n | b n n4 n n | n n n n n | n n n n n"},
        {false, {2, 2}, "z b n n n | n n4 n n n | n n n n n | n n n n n | n n n n n"},
        {false, {0, 2}, "n s3 z b n | s b n n4 n | n n n n n | n n n n n | n n n n n"},
    };
    for (const auto& c : cases) {
        const auto board = std::make_unique<Board>(c.grow ? small : large);
        const MapArea from = c.grow ? MapArea{2, 2} : MapArea{4, 4};
        const MapArea to = c.grow ? MapArea{4, 4} : MapArea{2, 2};
        ResizeMap(board->grid, from, to, c.anchor, false, &board->history);
        const std::string what = std::string(c.grow ? "grow " : "shrink ") +
                                 std::to_string(c.anchor.column) + std::to_string(c.anchor.row);
        EXPECT_EQ(board->Show(5, 5), c.after) << what;
        EXPECT_EQ(board->history.UndoSteps(), c.anchor.column + c.anchor.row > 0 ? 1u : 0u) << what;
    }
    // The whole grid moves: the far corner goes off it, the first comes in
    // empty.
    const auto board = std::make_unique<Board>();
    board->grid[100][100].kind = KindZed;
    board->grid[99][99].unitName = "Vosa";
    ResizeMap(board->grid, {98, 98}, {99, 99}, {2, 2}, false);
    EXPECT_EQ(board->grid[100][100].unitName.view(), "Vosa");
    EXPECT_EQ(board->grid[100][100].kind, KindNorm);
    EXPECT_EQ(board->Show(1, 1), "n");
    // No map before or after: nothing moves.
    for (const auto& [from, to] :
         {std::pair{MapArea{0, 5}, MapArea{10, 10}}, std::pair{MapArea{5, 5}, MapArea{10, 0}}}) {
        ResizeMap(board->grid, from, to, {2, 2}, true, &board->history);
        EXPECT_EQ(board->grid[100][100].unitName.view(), "Vosa");
    }
    EXPECT_FALSE(board->history.CanUndo());
}

TEST(RegionResize, WallsMoveWithTheSides) {
    const struct {
        const char* what;
        const char* map;
        MapArea from, to;
        Anchor anchor;
        int showColumns, showRows;
        const char* after;
    } cases[] = {
        // A walled camp grown from the north-west: the old east and south
        // walls, now inside, become grass; the new sides are walls.
        {"walled, grown",
         "z z z z | z n1 b z | z z z z",
         {4, 3},
         {6, 5},
         {0, 0},
         6,
         5,
         "z z z z z z | z n1 b n n z | z n n n n z | z n n n n z | z z z z z z"},
        {"walled, grown from the centre",
         "z z z z | z n1 b z | z z z z",
         {4, 3},
         {6, 5},
         {1, 1},
         6,
         5,
         "z z z z z z | z n n n n z | z n n1 b n z | z n n n n z | z z z z z z"},
        // Shrunk from the south-east: the east and south walls stay where
        // the anchor keeps them, west and north come in over what is there.
        {"walled, shrunk",
         "z z z z z z | z n1 b n n z | z s n n2 n z | z n n n3 s z | z z z z z z",
         {6, 5},
         {4, 3},
         {2, 2},
         6,
         5,
         "z z z z n n | z n3 s z n n | z z z z n n | n n n n n n | n n n n n n"},
        // Only the east side walled: its ends on the new border stay, the
        // other sides keep what they hold.
        {"east side",
         "n n z | b n z | n n z",
         {3, 3},
         {5, 3},
         {0, 0},
         5,
         3,
         "n n z n z | b n n n z | n n z n z"},
        // A side with a gap is no wall side.
        {"gap",
         "z z z | z n z | z n z",
         {3, 3},
         {4, 4},
         {0, 0},
         4,
         4,
         "z z z z | z n n z | z n n z | z n n z"},
        // A map of one row: all four sides at once.
        {"one row", "z z z", {3, 1}, {3, 3}, {1, 1}, 3, 3, "z z z | z n z | z z z"},
        // Walls carry no army: an army under the new side goes.
        {"army under the new side",
         "z z z | n5 n n6",
         {3, 1},
         {3, 2},
         {0, 0},
         3,
         2,
         "z z z | z z z"},
    };
    for (const auto& c : cases) {
        const auto board = std::make_unique<Board>(c.map);
        const auto before = std::make_unique<Board>(c.map);
        ResizeMap(board->grid, c.from, c.to, c.anchor, true, &board->history);
        EXPECT_EQ(board->Show(c.showColumns, c.showRows), c.after) << c.what;
        // Without moveWall only the shift is made.
        const auto plain = std::make_unique<Board>(c.map);
        ResizeMap(plain->grid, c.from, c.to, c.anchor, false);
        const CellPos shift = ResizeShift(c.from, c.to, c.anchor);
        if (shift.x == 0 && shift.y == 0) {
            EXPECT_TRUE(SameGrid(plain->grid, before->grid)) << c.what;
        }
        ASSERT_EQ(board->history.UndoSteps(), 1u) << c.what;
        board->history.Undo(board->grid);
        EXPECT_TRUE(SameGrid(board->grid, before->grid)) << c.what;
    }
}

TEST(RegionHistory, EachEditIsOneStepUndoneAndRedoneExactly) {
    // On a full map of every terrain and armies (also under walls and on
    // kinds outside the four), with a stroke still open before the edit: the
    // stroke is a step of its own, the edit one more.
    const MapArea map{100, 100};
    const struct {
        const char* what;
        std::function<void(Grid&, EditHistory&)> edit;
    } edits[] = {
        // Shapes and fills: the caller ends the stroke before and after.
        {"fill",
         [&](Grid& g, EditHistory& h) {
             h.EndStroke();
             PaintCells(g, FloodCells(g, {50, 50}, map), 5, {"100", "100", "Vosa", "9"}, &h);
             h.EndStroke();
         }},
        {"rectangle",
         [&](Grid& g, EditHistory& h) {
             h.EndStroke();
             PaintCells(g, RectCells({0, 0}, {101, 101}, false, map), 2, {"100", "100", "", ""},
                        &h);
             h.EndStroke();
         }},
        {"clear",
         [&](Grid& g, EditHistory& h) {
             ClearRegion(g, {3, 4, 50, 60}, map, &h);
         }},
        {"paste",
         [&](Grid& g, EditHistory& h) {
             PasteRegion(g, CopyRegion(g, {1, 1, 100, 100}, map), {-20, 30}, map, &h);
         }},
        {"move",
         [&](Grid& g, EditHistory& h) {
             MoveRegion(g, {10, 10, 60, 60}, 15, -7, map, &h);
         }},
        {"remove army",
         [&](Grid& g, EditHistory& h) {
             RemoveArmy(g, {7, 7}, map, &h);
         }},
        {"resize",
         [&](Grid& g, EditHistory& h) {
             h.BeginGroup();
             h.RecordSize(SizeField::Width, "100", "80");
             h.RecordSize(SizeField::Height, "100", "90");
             ResizeMap(g, map, {80, 90}, {1, 2}, true, &h);
             h.EndGroup();
         }},
    };
    const auto copyGrid = [](Grid& to, const Grid& from) {
        for (int x = 0; x < GridExtent; ++x) {
            std::copy(std::begin(from[x]), std::end(from[x]), std::begin(to[x]));
        }
    };
    for (const auto& e : edits) {
        const auto board = std::make_unique<Board>();
        FillMixed(board->grid, 3);
        board->grid[7][7].unitCount = 3;
        board->grid[50][50].kind = KindSk;
        // The open stroke: one cell.
        board->history.RecordCell(1, 1, board->grid[1][1], MapCell{KindBaz, {}, 0});
        board->grid[1][1] = MapCell{KindBaz, {}, 0};
        const auto before = std::make_unique<Board>();
        copyGrid(before->grid, board->grid);
        e.edit(board->grid, board->history);
        const auto after = std::make_unique<Board>();
        copyGrid(after->grid, board->grid);
        EXPECT_FALSE(SameGrid(after->grid, before->grid)) << e.what;
        EXPECT_EQ(board->history.UndoSteps(), 2u) << e.what;
        ASSERT_TRUE(board->history.Undo(board->grid));
        EXPECT_TRUE(SameGrid(board->grid, before->grid)) << e.what;
        ASSERT_TRUE(board->history.Redo(board->grid));
        EXPECT_TRUE(SameGrid(board->grid, after->grid)) << e.what;
    }
}
