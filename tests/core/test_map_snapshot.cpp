#include "map_test_util.h"
#include "mapfile/MapSnapshot.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::NewGrid;

// Every part of the map the user edits is seen, and only what they see: a
// change marks the map, the change undone clears the mark.
TEST(MapSnapshot, EveryEditIsSeenAndUndoingItClearsIt) {
    const struct {
        const char* what;
        std::function<void(MapFields&, Grid&)> edit;
    } edits[] = {
        {"name", [](MapFields& f, Grid&) { f.name = "Louka"; }},
        {"width", [](MapFields& f, Grid&) { f.width = "010"; }},
        {"height", [](MapFields& f, Grid&) { f.height = "9"; }},
        {"speed", [](MapFields& f, Grid&) { f.speed = "3 "; }},
        {"limit", [](MapFields& f, Grid&) { f.limit = ""; }},
        {"author", [](MapFields& f, Grid&) { f.author = "A"; }},
        {"min", [](MapFields& f, Grid&) { f.min = "1"; }},
        {"max", [](MapFields& f, Grid&) { f.max = "99"; }},
        {"a description line", [](MapFields& f, Grid&) { f.description.push_back("A"); }},
        {"an empty description line", [](MapFields& f, Grid&) { f.description.push_back(""); }},
        {"a line split in two",
         [](MapFields& f, Grid&) {
             f.description = TextLines{"ab", "c"};
         }},
        {"the first cell's kind", [](MapFields&, Grid& g) { g[1][1].kind = KindBaz; }},
        {"the last cell's kind", [](MapFields&, Grid& g) { g[100][100].kind = KindZed; }},
        {"a cell beyond the map's size", [](MapFields&, Grid& g) { g[11][3].kind = KindSk; }},
        {"an army's name", [](MapFields&, Grid& g) { g[100][1].unitName = "Vosa"; }},
        {"an army's count", [](MapFields&, Grid& g) { g[1][100].unitCount = 1; }},
        {"an army on a wall",
         [](MapFields&, Grid& g) {
             g[4][4].kind = KindZed;
             g[4][4].unitName = "X";
             g[4][4].unitCount = 2;
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        MapFields fields;
        fields.description = TextLines{"abc"};
        auto grid = NewGrid();
        grid->g[4][4] = MapCell{KindZed, {}, 0};
        MapSnapshot saved;
        saved.Take(fields, grid->g);
        EXPECT_FALSE(saved.Differs(fields, grid->g));

        MapFields edited = fields;
        auto changed = NewGrid();
        std::copy_n(&grid->g[0][0], GridExtent * GridExtent, &changed->g[0][0]);
        e.edit(edited, changed->g);
        EXPECT_TRUE(saved.Differs(edited, changed->g));

        // Saving the edit makes it the state to compare with.
        saved.Take(edited, changed->g);
        EXPECT_FALSE(saved.Differs(edited, changed->g));
        EXPECT_TRUE(saved.Differs(fields, grid->g));
    }
}

// What lies in a cell but is no part of the map does not count: bytes of a
// name beyond its length, and row and column 0, which no map holds.
TEST(MapSnapshot, OnlyTheMapsOwnDataCounts) {
    const MapFields fields;
    auto grid = NewGrid();
    grid->g[2][2].unitName = "Mravenec";
    grid->g[2][2].unitName = "Ant"; // "enec" stays behind in the name's buffer
    MapSnapshot saved;
    saved.Take(fields, grid->g);
    auto other = NewGrid();
    other->g[2][2].unitName = "Ant";
    other->g[0][5].kind = 9;
    other->g[5][0].unitCount = 7;
    EXPECT_FALSE(saved.Differs(fields, other->g));
    EXPECT_TRUE(SameCells(grid->g, other->g));
}

// A map read only in part matches no file: every state differs until the
// next open or save.
TEST(MapSnapshot, ForgottenStateDiffersFromEverything) {
    const MapFields fields;
    auto grid = NewGrid();
    MapSnapshot saved;
    EXPECT_TRUE(saved.Differs(fields, grid->g)); // nothing taken yet
    saved.Take(fields, grid->g);
    saved.Forget();
    EXPECT_TRUE(saved.Differs(fields, grid->g));
    saved.Take(fields, grid->g);
    EXPECT_FALSE(saved.Differs(fields, grid->g));
}
