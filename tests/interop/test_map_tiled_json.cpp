// Tiled's JSON maps read directly: each fixture as Tiled exported it to JSON
// gives the very map and warnings its TMX gives; a .json is told apart by
// its keys; and the warnings kept stay bounded however many layers a file has.
#include "interop/MapTiledJson.h"
#include "interop_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kvmaptest::ClearedMap;
using kvmaptest::TmxFixtures;

kvmap::ReadBeside Beside() {
    return [](const std::string& name) { return kvtest::Slurp(TmxFixtures + "/" + name); };
}

} // namespace

TEST(MapTiledJson, EachFixtureGivesWhatItsTmxGives) {
    const std::pair<const char*, const char*> pairs[] = {
        {"encoding-xml.tmx", "encoding-xml.tmj"},       {"encoding-csv.tmx", "encoding-csv.tmj"},
        {"encoding-base64.tmx", "encoding-base64.tmj"}, {"encoding-zlib.tmx", "encoding-zlib.tmj"},
        {"encoding-gzip.tmx", "encoding-gzip.tmj"},     {"external.tmx", "external.tmj"},
        {"external.tmx", "external-tsj.tmj"},
    };
    for (const auto& [tmx, tmj] : pairs) {
        SCOPED_TRACE(tmj);
        auto a = ClearedMap();
        auto b = ClearedMap();
        kvmap::ImportWarnings fromTmx;
        kvmap::ImportWarnings fromJson;
        kvmap::MapFromTmx(kvtest::Slurp(TmxFixtures + "/" + tmx), Beside(), a->fields, a->grid,
                          &fromTmx);
        const std::string json = kvtest::Slurp(TmxFixtures + "/" + tmj);
        EXPECT_EQ(kvmap::JsonFormOf(json), kvmap::JsonForm::Tiled);
        kvmap::MapFromAnyJson(json, Beside(), b->fields, b->grid, &fromJson);
        EXPECT_EQ(kv::BuildMapFile(a->fields, a->grid), kv::BuildMapFile(b->fields, b->grid));
        EXPECT_EQ(fromTmx.lines, fromJson.lines);
    }
}

TEST(MapTiledJson, TheFormOfAJsonByItsTopKeys) {
    const std::pair<const char*, kvmap::JsonForm> cases[] = {
        {R"({"name": "N", "cells": []})", kvmap::JsonForm::Kvmap},
        {R"({"armys": [], "width": "3"})", kvmap::JsonForm::Kvmap}, // a faulty map of kvmap's
        {R"({"width": 3, "layers": []})", kvmap::JsonForm::Tiled},
        {R"({"x": {"layers": [], "cells": []}})", kvmap::JsonForm::Neither}, // not at the top
        {R"({"la\"yers": 1})", kvmap::JsonForm::Neither},
        {"{}", kvmap::JsonForm::Neither},
        {"[1, 2]", kvmap::JsonForm::Kvmap}, // no object: kvmap's reader names that
        {"", kvmap::JsonForm::Kvmap},
    };
    for (const auto& [json, form] : cases) {
        EXPECT_EQ(kvmap::JsonFormOf(json), form) << json;
    }
}

// 150,000 empty object layers: the first 100 warnings are kept, the
// rest only counted.
TEST(MapTiledJson, WarningsStayBounded) {
    std::string layers;
    constexpr int Many = 150000;
    for (int i = 0; i < Many; ++i) {
        layers += R"(, {"type": "objectgroup", "name": "n", "objects": []})";
    }
    const std::string json =
        R"({"type": "map", "orientation": "orthogonal", "width": 1, "height": 1, "tilewidth": 20,)"
        R"( "tileheight": 20, "tilesets": [{"firstgid": 1, "image": "kavrel-terrain.png"}],)"
        R"( "layers": [{"type": "tilelayer", "width": 1, "height": 1, "data": [1]})" +
        layers + "]}";
    auto map = ClearedMap();
    kvmap::ImportWarnings warnings;
    kvmap::MapFromTiledJson(json, Beside(), map->fields, map->grid, &warnings);
    EXPECT_EQ(warnings.lines.size(), kvmap::ImportWarnings::MaxLines);
    EXPECT_EQ(warnings.size(), static_cast<std::size_t>(Many));
    EXPECT_EQ(warnings.lines.back(), "the object layer \"n\" is ignored (it is empty)");
}
