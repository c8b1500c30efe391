// The Tiled form's reader called directly: damaged maps end in its own
// error, an external tileset is read once however often it is named, and
// refusals come where the fault starts.
#include "interop/MapTmx.h"
#include "interop_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using kvmaptest::ClearedMap;
using kvmaptest::CsvFixtureWith;
using kvmaptest::MapNaming;
using kvmaptest::TmxFixtures;
using kvmaptest::WorkedExample;

// Whatever bytes arrive, import ends in a map or in its own error: a run of
// damaged copies of a Tiled map, in the process (the fuzzer's build has no Qt).
TEST(MapTmx, DamagedMapsEndInTheirOwnError) {
    std::vector<std::string> seeds;
    for (const char* encoding : {"csv", "xml", "zlib", "gzip"}) {
        seeds.push_back(kvtest::Slurp(TmxFixtures + "/encoding-" + encoding + ".tmx"));
    }
    const auto map = WorkedExample();
    seeds.push_back(kvmap::MapToTmx(map->fields, map->grid));
    const kvmap::ReadBeside none = [](const std::string&) -> std::string {
        throw kv::UserError("no files here");
    };
    const std::string bytes = "<>/=\"&;#,0123456789 \n\xC3\xFF";
    std::mt19937 rng(11);
    auto into = ClearedMap();
    int imported = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string tmx = seeds[rng() % seeds.size()];
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
            const std::size_t at = rng() % tmx.size();
            switch (rng() % 3) {
            case 0:
                tmx[at] = bytes[rng() % bytes.size()];
                break;
            case 1:
                tmx.erase(at, 1 + rng() % 8);
                break;
            default:
                tmx.insert(at, tmx.substr(rng() % tmx.size(), 1 + rng() % 16));
            }
        }
        try {
            kvmap::MapFromTmx(tmx, none, into->fields, into->grid);
            ++imported;
        } catch (const kvmap::MapTmxError&) {
        }
    }
    // Some damage leaves a map (a changed name, say); most does not.
    EXPECT_GT(imported, 0);
    EXPECT_LT(imported, 3000);
}

// A map may name one tileset file any number of times; it is read once, and
// each name once however often it comes.
TEST(MapTmx, EachExternalTilesetIsReadOnce) {
    const std::string water = kvtest::Slurp(TmxFixtures + "/tilesets/water.tsx");
    struct Case {
        const char* label;
        std::vector<std::string> names;
        int reads;
    };
    const Case cases[] = {
        {"once", {"water.tsx"}, 1},
        {"200 times", std::vector<std::string>(200, "water.tsx"), 1},
        {"two names, alternating", {"water.tsx", "w.tsx", "water.tsx", "w.tsx", "water.tsx"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string tilesets;
        // The last names the first gid, so that every reference is needed.
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::size_t gid = 1 + 2 * (c.names.size() - 1 - i);
            tilesets +=
                "<tileset firstgid=\"" + std::to_string(gid) + "\" source=\"" + c.names[i] + "\"/>";
        }
        std::map<std::string, int> reads;
        const kvmap::ReadBeside count = [&](const std::string& name) {
            ++reads[name];
            return water;
        };
        auto map = ClearedMap();
        kvmap::MapFromTmx(MapNaming(tilesets), count, map->fields, map->grid);
        EXPECT_EQ(map->grid[1][1].kind, 3);
        EXPECT_EQ(map->grid[2][1].kind, 2);
        EXPECT_EQ(static_cast<int>(reads.size()), c.reads);
        for (const auto& [name, n] : reads) {
            EXPECT_EQ(n, 1) << name;
        }
    }
}

// What no map can hold is refused as it comes, not after all of it is held:
// a second tile layer at its start, a text past a map file's size while it is
// read. Each message names the line where reading stopped.
TEST(MapTmx, RefusalsComeWhereTheFaultStarts) {
    std::string layers;
    for (int i = 0; i < 1000; ++i) {
        layers +=
            "\n<layer width=\"3\" height=\"2\"><data encoding=\"csv\">1,1,1,1,1,1</data></layer>";
    }
    std::string lines(70u << 20, '\n');
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> edits;
        const char* message;
    };
    const std::vector<Case> cases = {
        // The fixture's layer ends on line 36; the second starts on the next.
        {"layers", {{"</layer>", "</layer>" + layers}}, "line 38: the map has a second tile layer"},
        {"a text",
         {{"u potoka", lines}},
         "the property \"description\" holds more than 67108864 characters"},
        {"description lines",
         {{"u potoka", std::string(34u << 20, '\n')}},
         "the map's properties alone would make a map file of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto map = ClearedMap();
        const kvmap::ReadBeside none = [](const std::string&) -> std::string { return {}; };
        try {
            kvmap::MapFromTmx(CsvFixtureWith(c.edits), none, map->fields, map->grid);
            ADD_FAILURE() << "imported";
        } catch (const kvmap::MapTmxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
