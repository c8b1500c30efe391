// The alignment of description lines that map differences make, called
// directly: against the table of longest common subsequences, and past the
// limits that keep it bounded; and the rectangles changed cells are grouped in.
#include "interop/MapDiff.h"
#include "interop_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using kvmaptest::Arrow;

// The alignment is the one the table of longest common subsequences gave
// before it: the equal first and last lines kept, and between them a line
// kept wherever it can be, else removed before added. The table, walked as it
// was, against random descriptions over a few letters.
std::vector<std::string> TableDiff(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
    // Equal lines at the start are stepped over first, so the table is filled for the differing
    // middle alone. Indices stay those of the whole lists, so the line numbers printed later need
    // no offset.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    // Both bounds subtract `head`, so no line counts as part of the start and the end at once.
    // With a = {k} and b = {k, k}, head is 1 and tail stays 0, which leaves b's second line as an
    // addition.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t n = a.size() - tail;
    const std::size_t m = b.size() - tail;
    // lcs[i][j] is the length of the longest common subsequence of a[i..n) and b[j..m). The extra
    // row and column stay 0 and stand for a side that has run out.
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end, since each entry reads its neighbours at i + 1 and j + 1. The test
    // comes before the decrement, so the unsigned index stops at `head` without wrapping below 0.
    for (std::size_t i = n; i-- > head;) {
        for (std::size_t j = m; j-- > head;) {
            lcs[i][j] =
                a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    std::vector<std::string> out;
    std::vector<std::size_t> removed;
    std::vector<std::size_t> added;
    // Turns the run collected since the last kept line into output. Removed and added lines pair
    // by position as changes, numbered by their place in `a`; with 1 removed and 3 added lines
    // that makes one change and two additions.
    const auto flush = [&] {
        const std::size_t paired = std::min(removed.size(), added.size());
        for (std::size_t p = 0; p < paired; ++p) {
            out.push_back("description line " + std::to_string(removed[p] + 1) + ": \"" +
                          a[removed[p]] + "\"" + Arrow + "\"" + b[added[p]] + "\"");
        }
        // `paired` is the smaller of the two counts, so at most one of this loop and the next
        // prints anything.
        for (std::size_t p = paired; p < removed.size(); ++p) {
            out.push_back("description line " + std::to_string(removed[p] + 1) + " removed: \"" +
                          a[removed[p]] + "\"");
        }
        for (std::size_t p = paired; p < added.size(); ++p) {
            out.push_back("description line " + std::to_string(added[p] + 1) + " added: \"" +
                          b[added[p]] + "\"");
        }
        // Emptied so that the next run starts afresh; otherwise lines already printed would be
        // printed again at the next kept line.
        removed.clear();
        added.clear();
    };
    std::size_t i = head;
    std::size_t j = head;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            flush();
            ++i, ++j;
        } else if (j == m || (i < n && lcs[i + 1][j] >= lcs[i][j + 1])) {
            // A tie goes to the removal. The check for j == m comes first in the condition, so
            // lcs[i][j + 1] is not read past the last column.
            removed.push_back(i++);
        } else {
            added.push_back(j++);
        }
    }
    // A run that reaches the end of the middle has no kept line after it to print it.
    flush();
    return out;
}

TEST(MapDiffAlignment, TakesTheLongestCommonSubsequenceTablesAlignment) {
    std::mt19937 rng(11);
    const auto shown = [](std::string& out, std::string_view text) { out += text; };
    // The maps are made once and just their descriptions change from round to round, so the grids
    // and other fields stay equal and add no lines to the result.
    auto a = kvmaptest::ClearedMap();
    auto b = kvmaptest::ClearedMap();
    for (int round = 0; round < 3000; ++round) {
        // From 0 to 11 lines, so an empty description on either side is covered too.
        std::vector<std::string> la(rng() % 12);
        std::vector<std::string> lb(rng() % 12);
        for (auto& l : la) {
            // Three letters make repeated lines common, and with them the ties where several
            // alignments are equally long and the choice between them shows.
            l = std::string(1, static_cast<char>('a' + rng() % 3));
        }
        for (auto& l : lb) {
            l = std::string(1, static_cast<char>('a' + rng() % 3));
        }
        a->fields.description = la;
        b->fields.description = lb;
        std::vector<std::string> got;
        const kvmap::DiffCount count =
            kvmap::DiffMaps(a->fields, a->grid, b->fields, b->grid, shown,
                            [&got](const std::string& line) { got.push_back(line); });
        const std::vector<std::string> expected = TableDiff(la, lb);
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(count.differences, expected.size());
        EXPECT_FALSE(count.paired);
    }
}

// Past the alignment's limits the lines between the first and the last that
// differ pair by position: still every difference, and counted truly.
TEST(MapDiffAlignment, PastItsLimitsPairsByPosition) {
    const auto shown = [](std::string& out, std::string_view text) { out += text; };
    auto a = kvmaptest::ClearedMap();
    auto b = kvmaptest::ClearedMap();
    // Between the equal "k" lines the best alignment keeps 1, 2, 3 and needs three edits: "x" out,
    // "y" and "z" in. That is one more than the second run's limit of 2 edits.
    a->fields.description = {"k", "x", "1", "2", "3", "k"};
    b->fields.description = {"k", "1", "2", "3", "y", "z", "k"};
    for (const kvmap::DiffLimits& limits :
         {kvmap::DiffLimits{}, kvmap::DiffLimits{.alignedEdits = 2},
          kvmap::DiffLimits{.alignSteps = 3}}) {
        std::vector<std::string> got;
        const kvmap::DiffCount count = kvmap::DiffMaps(
            a->fields, a->grid, b->fields, b->grid, shown,
            [&got](const std::string& line) { got.push_back(line); }, limits);
        // True for the run with default limits alone; the other two each lower one limit and must
        // fall back to pairing.
        const bool full = limits.alignedEdits == kvmap::DiffLimits{}.alignedEdits &&
                          limits.alignSteps == kvmap::DiffLimits{}.alignSteps;
        if (full) {
            EXPECT_EQ(got, (std::vector<std::string>{
                               "description line 2 removed: \"x\"",
                               "description line 5 added: \"y\"",
                               "description line 6 added: \"z\"",
                           }));
            EXPECT_FALSE(count.paired);
        } else {
            EXPECT_EQ(got, (std::vector<std::string>{
                               "description line 2: \"x\"" + Arrow + "\"1\"",
                               "description line 3: \"1\"" + Arrow + "\"2\"",
                               "description line 4: \"2\"" + Arrow + "\"3\"",
                               "description line 5: \"3\"" + Arrow + "\"y\"",
                               "description line 6 added: \"z\"",
                           }));
            EXPECT_TRUE(count.paired);
        }
        EXPECT_EQ(count.differences, got.size());
    }
    // The printed lines stop at the limit; the rest is counted.
    std::vector<std::string> got;
    // `printed` does not affect the alignment: the same three differences are found as with the
    // default limits, but one reaches the callback.
    const kvmap::DiffCount count =
        kvmap::DiffMaps(a->fields, a->grid, b->fields, b->grid, shown,
                        [&got](const std::string& line) { got.push_back(line); }, {.printed = 1});
    EXPECT_EQ(got, std::vector<std::string>{"description line 2 removed: \"x\""});
    EXPECT_EQ(count.printed, 1u);
    EXPECT_EQ(count.differences, 3u);
}

} // namespace

namespace {

using kvmap::CellBlock;

// A field of changes drawn as rows of characters: "." unchanged, each other
// character a change of its own.
std::vector<std::uint32_t> Changes(const std::vector<std::string>& rows) {
    // The rows are laid end to end, so cell (x, y) is at y * columns + x; the rows of one field
    // must be equally long.
    std::vector<std::uint32_t> out;
    for (const auto& row : rows) {
        for (const char c : row) {
            out.push_back(c == '.' ? 0 : static_cast<unsigned char>(c));
        }
    }
    return out;
}

// Each changed cell lies in exactly one rectangle, and every rectangle lies
// in the field and holds one change.
void ExpectAPartition(const std::vector<std::uint32_t>& changes, int columns,
                      const std::vector<CellBlock>& blocks) {
    std::vector<int> covered(changes.size());
    const int rows = static_cast<int>(changes.size()) / columns;
    for (const CellBlock& b : blocks) {
        // Checked before the block is used as an index. A failed ASSERT leaves this function but
        // not its caller.
        ASSERT_TRUE(b.x >= 0 && b.y >= 0 && b.columns >= 1 && b.rows >= 1 &&
                    b.x + b.columns <= columns && b.y + b.rows <= rows);
        // The top left cell sets the change that the whole block must share. A block of unchanged
        // cells would pass this comparison, but the count below expects 0 there and catches it.
        const std::uint32_t change = changes[std::size_t(b.y * columns + b.x)];
        for (int y = b.y; y < b.y + b.rows; ++y) {
            for (int x = b.x; x < b.x + b.columns; ++x) {
                const std::size_t at = std::size_t(y * columns + x);
                EXPECT_EQ(changes[at], change) << x << ", " << y;
                ++covered[at];
            }
        }
    }
    for (std::size_t at = 0; at < changes.size(); ++at) {
        // A changed cell missed by the blocks shows as 0, and one in two overlapping blocks as 2.
        EXPECT_EQ(covered[at], changes[at] == 0 ? 0 : 1) << "cell " << at;
    }
}

TEST(MapDiffGrouping, NeighbouringCellsChangedAlikeMakeRectangles) {
    // Blocks read {x, y, columns, rows}, from 0. In the "taken once" case the first changed cell,
    // (1, 0), takes the 2 x 2 block, so the lower row's run of three is cut and (0, 1) stands
    // alone.
    const struct {
        const char* what;
        std::vector<std::string> rows;
        std::vector<CellBlock> expected;
    } cases[] = {
        {"nothing changed", {"...", "..."}, {}},
        {"a single cell", {"...", ".a."}, {{1, 1, 1, 1}}},
        {"a 3 x 3 block", {".....", ".aaa.", ".aaa.", ".aaa."}, {{1, 1, 3, 3}}},
        {"an L: the column, then the rest of the foot",
         {"a..", "a..", "aaa"},
         {{0, 0, 1, 3}, {1, 2, 2, 1}}},
        {"two blocks side by side, changed differently",
         {"aabb", "aabb"},
         {{0, 0, 2, 2}, {2, 0, 2, 2}}},
        {"the same change apart stays apart", {"a.a"}, {{0, 0, 1, 1}, {2, 0, 1, 1}}},
        {"the largest, not the widest", {"aaaa", "aaa.", "aaa."}, {{0, 0, 3, 3}, {3, 0, 1, 1}}},
        {"of two as large, the wider", {"aa", "a."}, {{0, 0, 2, 1}, {0, 1, 1, 1}}},
        {"a cell taken once", {".aa", "aaa"}, {{1, 0, 2, 2}, {0, 1, 1, 1}}},
        {"different changes in a checkerboard",
         {"ab", "ba"},
         {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint32_t> changes = Changes(c.rows);
        const int columns = static_cast<int>(c.rows[0].size());
        const std::vector<CellBlock> got = kvmap::GroupChanges(changes, columns);
        // Compares the order of the blocks as well as their extents.
        EXPECT_EQ(got, c.expected);
        ExpectAPartition(changes, columns, got);
    }
}

// Random fields of a few changes, up to the grid's size: always a partition
// into rectangles of one change, in the order of their first cells.
TEST(MapDiffGrouping, AnyFieldIsCoveredOnceInOrder) {
    std::mt19937 rng(5);
    for (int round = 0; round < 500; ++round) {
        const int columns = 1 + int(rng() % 100);
        const int rows = 1 + int(rng() % 100);
        std::vector<std::uint32_t> changes(std::size_t(columns * rows));
        // Patches of one change over a mostly unchanged field.
        for (int patch = int(rng() % 20); patch-- > 0;) {
            const int x0 = int(rng() % std::uint32_t(columns));
            const int y0 = int(rng() % std::uint32_t(rows));
            // A patch is 1 to 30 cells a side, cut off at the field's edge.
            const int x1 = std::min(columns, x0 + 1 + int(rng() % 30));
            const int y1 = std::min(rows, y0 + 1 + int(rng() % 30));
            // Later patches overwrite earlier ones, and a change of 0 clears cells again, which
            // leaves holes and ragged shapes to cover.
            const auto change = static_cast<std::uint32_t>(rng() % 3);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    changes[std::size_t(y * columns + x)] = change;
                }
            }
        }
        const std::vector<CellBlock> got = kvmap::GroupChanges(changes, columns);
        // Stops at the first round with a block outside the field, which the helper's own ASSERT
        // could not do from inside.
        ASSERT_NO_FATAL_FAILURE(ExpectAPartition(changes, columns, got)) << "round " << round;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                   [](const CellBlock& l, const CellBlock& r) {
                                       // Row before column, so the blocks must come in reading
                                       // order of their top left cells.
                                       return std::tie(l.y, l.x) < std::tie(r.y, r.x);
                                   }))
            << "round " << round;
    }
}

} // namespace
