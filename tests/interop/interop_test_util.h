// Maps and documents made in memory, for the interop library's tests and for
// kvmap's: nothing here runs kvmap.
#pragma once

#include "map_test_util.h"
#include "mapfile/MapFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kvmaptest {

// A map as the editor holds it, off the stack.
struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

// A map cleared the way the editor starts.
inline std::unique_ptr<Map> ClearedMap() {
    auto map = std::make_unique<Map>();
    kv::ClearMap(map->grid);
    return map;
}

// The worked example as the editor holds it after opening its saved file.
inline std::unique_ptr<Map> WorkedExample() {
    auto map = std::make_unique<Map>();
    kv::ApplyMapBytes(kvtest::DataFile("worked-example.normalized.XML"), map->grid, map->fields);
    return map;
}

// Every byte but "<", which ends a value when the file is read back.
inline std::string AllBytesBut0AndLess() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '<') {
            bytes.push_back(static_cast<char>(b));
        }
    }
    return bytes;
}

// A byte text of 1..max characters, none of them "<".
inline std::string RandomText(std::mt19937& rng, std::size_t max) {
    const std::string pool = AllBytesBut0AndLess();
    std::string text(1 + rng() % max, ' ');
    for (char& c : text) {
        c = pool[rng() % pool.size()];
    }
    return text;
}

// A full map: kinds of every byte value (mostly the four terrains; only those
// when `terrainsOnly`), armies of random names and counts, some of them on zed
// or with a count of 0, which the writer leaves out.
inline std::unique_ptr<Map> RandomMap(unsigned seed, bool terrainsOnly = false) {
    std::mt19937 rng(seed);
    auto map = ClearedMap();
    map->fields.width = "100";
    map->fields.height = "100";
    map->fields.name = RandomText(rng, 30);
    map->fields.description = {"first", "", RandomText(rng, 60)};
    for (int x = 1; x <= kv::GridMax; ++x) {
        for (int y = 1; y <= kv::GridMax; ++y) {
            kv::MapCell& cell = map->grid[x][y];
            const bool terrain = rng() % 2;
            cell.setKind(terrain || terrainsOnly ? 1 + rng() % 4 : rng() % 256);
            if (rng() % 3 == 0) {
                cell.unitName = RandomText(rng, kv::UnitName::Capacity);
                cell.setCount(rng() % 8 == 0 ? 0 : rng() % 65536);
            }
        }
    }
    return map;
}

// Every byte but "<" in the six free texts, the description and the army names.
inline std::unique_ptr<Map> AllBytesMap() {
    auto map = ClearedMap();
    const std::string bytes = AllBytesBut0AndLess();
    std::string reversed(bytes.rbegin(), bytes.rend());
    map->fields.name = bytes;
    map->fields.speed = bytes;
    map->fields.limit = reversed;
    map->fields.author = bytes;
    map->fields.min = reversed;
    map->fields.max = bytes;
    // Ascending or descending, no CR is followed by LF, so each stays one line.
    map->fields.description = {bytes, "", reversed};
    const int names = static_cast<int>((bytes.size() + 9) / 10);
    map->fields.width = std::to_string(names);
    map->fields.height = "1";
    for (int i = 0; i < names; ++i) {
        kv::MapCell& cell = map->grid[i + 1][1];
        cell.unitName = bytes.substr(static_cast<std::size_t>(i) * 10, 10);
        cell.setCount(i + 1);
    }
    return map;
}

// `piece` repeated `n` times, separated by commas: JSON arrays of any length.
inline std::string Repeated(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(n * (piece.size() + 1));
    for (std::size_t i = 0; i < n; ++i) {
        out += i == 0 ? "" : ",";
        out += piece;
    }
    return out;
}

// What stands between the two sides of a difference in a diff's line.
inline const std::string Arrow = " \xE2\x86\x92 ";

// The Tiled maps of tests/kvmap/tmx, as Tiled saved them.
inline const std::string TmxFixtures = KV_TMX_FIXTURES;

// The CSV fixture with each `from` replaced by its `to`, in order.
inline std::string CsvFixtureWith(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string tmx = kvtest::Slurp(TmxFixtures + "/encoding-csv.tmx");
    for (const auto& [from, to] : edits) {
        const std::size_t at = tmx.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the fixture holds no " << from;
            continue;
        }
        tmx.replace(at, from.size(), to);
    }
    return tmx;
}

// The fixture's layer, in water.tsx's tiles (1 baz, 2 sk), after `tilesets`.
inline std::string MapNaming(const std::string& tilesets) {
    return "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"16\" "
           "tileheight=\"16\">" +
           tilesets +
           "<layer width=\"2\" height=\"1\"><data encoding=\"csv\">2,1</data></layer></map>";
}

} // namespace kvmaptest
