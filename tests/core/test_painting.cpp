// The mouse's effect on the map without a window: the order of PaintCell's
// checks decides when the user sees an error and when nothing happens.
#include "Painting.h"
#include "model/Errors.h"

#include <gtest/gtest.h>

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
