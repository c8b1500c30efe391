// The JSON form's reader called directly: what no map can hold is refused
// before it is held, and the description's lines are read as the JSON parser
// reads them.
#include "interop/MapJson.h"
#include "interop_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using kvmaptest::ClearedMap;
using kvmaptest::Repeated;

// What no map can hold is refused before the document is parsed and held,
// however much of it there is; a message quotes at most 60 characters of a key.
TEST(MapJson, WhatNoMapHoldsIsRefusedBeforeItIsHeld) {
    const std::string army = R"({"x": 1, "y": 1, "name": "V", "count": 1})";
    struct Case {
        const char* label;
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {"rows", "{\"cells\": [" + Repeated("[]", 1000000) + "]}",
         "cells: 1000000 rows; a map has at most 100"},
        {"kinds", "{\"cells\": [[1], [" + Repeated("1", 1000000) + "]]}",
         "cells[1]: 1000000 kinds; a row has at most 100"},
        {"armies", "{\"armies\": [" + Repeated(army, 10001) + "]}",
         "armies: 10001 armies; a map has at most 10000 cells"},
        {"values elsewhere", "{\"name\": [" + Repeated("0", 1000000) + "]}",
         "name: more than 200000 values beside the description's lines"},
        {"values in an army", "{\"armies\": [{\"x\": [" + Repeated("{}", 300000) + "]}]}",
         "armies: more than 200000 values"},
        {"description lines",
         "{\"description\": [" + Repeated("\"\"", kv::MaxMapFileBytes / 2 + 1) + "]}",
         "description: 33554433 lines; a map file holds at most 33554432"},
        {"a long key", "{\"" + std::string(1000, 'k') + "\": 1}",
         std::string(60, 'k') + "...: no such key in a map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto map = ClearedMap();
        try {
            kvmap::MapFromJson(c.json, map->fields, map->grid);
            ADD_FAILURE() << "imported";
        } catch (const kvmap::MapJsonError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find(c.message), 0u) << what;
            EXPECT_LT(what.size(), 200u);
        }
    }
}

// The description's lines, which import reads from the text itself, come in
// as the JSON parser reads them, escapes and all; what is no array of valid
// strings is refused as the parser refuses it.
TEST(MapJson, DescriptionLinesReadAsTheParserReadsThem) {
    const std::string head = R"({"name": "", "width": "1", "height": "1", "speed": "3",)"
                             R"( "limit": "4", "author": "", "min": "0", "max": "100",)"
                             R"( "cells": [[1]], "armies": [], "description": )";
    struct Case {
        std::string lines;
        std::variant<kv::TextLines, std::string> result; // the lines, or a message
    };
    const Case cases[] = {
        {R"([])", kv::TextLines{}},
        {R"( [ "a" , "" ,"b\"\\\/\t" ] )", kv::TextLines{"a", "", "b\"\\/\t"}},
        {R"(["\u00e9\u010D", "\u00e9č", "a\nb"])", kv::TextLines{"\xE9\xE8", "\xE9\xE8", "a\nb"}},
        {R"(["a", 2])", std::string("description[1]: a string expected, not a number")},
        {R"(["a", "\ud83d\ude00"])",
         std::string("description[1]: the character U+1F600 (at 0) has no Windows-1250 byte")},
        {R"(["a\r\nb"])", std::string("description[0]: a line holds a CR LF line break")},
        // The parser lets a control character stand unescaped.
        {"[\"a\x01\"]", kv::TextLines{"a\x01"}},
        {"[\"\xC3\x28\"]", std::string("not valid JSON: invalid UTF8 string")},
        {R"(["a" "b"])", std::string("not valid JSON: missing value separator")},
        {R"(["a",])", std::string("not valid JSON: object is missing after a comma")},
        {R"(["a"] "extra")", std::string("not valid JSON: unterminated object")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        auto map = ClearedMap();
        try {
            kvmap::MapFromJson(head + c.lines + "}", map->fields, map->grid);
            ASSERT_TRUE(std::holds_alternative<kv::TextLines>(c.result));
            EXPECT_EQ(map->fields.description, std::get<kv::TextLines>(c.result));
        } catch (const kvmap::MapJsonError& e) {
            ASSERT_TRUE(std::holds_alternative<std::string>(c.result)) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::get<std::string>(c.result)),
                      std::string::npos)
                << e.what();
        }
    }
}
