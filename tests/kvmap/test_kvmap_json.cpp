// `kvmap export` and `kvmap import` run as a user runs them: a map saved by
// the editor's writer goes to JSON and back to the same bytes, the JSON holds
// what the map holds, and JSON that is no map is refused by name.
#include "child_peak.h"
#include "kvmap_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"
#include "platform/Cp1250.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvmaptest::AllBytesMap;
using kvmaptest::ClearedMap;
using kvmaptest::Export;
using kvmaptest::Import;
using kvmaptest::Map;
using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::RandomMap;
using kvmaptest::Repeated;
using kvmaptest::Shell;

// A map with the given size texts and the whole grid filled, whatever the size, so that a cell
// exported from outside the size would show. Kinds run from 1 to 4. Armies stand where x + y
// divides by 5, some on zed: (1, 4) has kind 1 + 11 % 4 = 4, which is zed, so its army is not
// kept, while (2, 3) has kind 1 + 17 % 4 = 2 and keeps its army of 6. The largest count, 100 × 100
// = 10000, is well within the 65535 a count may reach.
std::unique_ptr<Map> Sized(const std::string& width, const std::string& height) {
    auto map = ClearedMap();
    map->fields.width = width;
    map->fields.height = height;
    for (int x = 1; x <= kv::GridMax; ++x) {
        for (int y = 1; y <= kv::GridMax; ++y) {
            map->grid[x][y].setKind(1 + (x * 7 + y) % 4);
            if ((x + y) % 5 == 0) {
                map->grid[x][y].unitName = "Mravenec";
                map->grid[x][y].setCount(x * y);
            }
        }
    }
    return map;
}

// JSON text arrives from Qt as Unicode, while the map's fields hold Windows-1250 bytes, so it is
// converted before comparing. A value that is no string gives an empty text.
std::string Text(const QJsonValue& v) {
    return kv::ToCp1250(v.toString());
}

// What the JSON must hold for a map: its texts as they are, its description
// lines, the kinds of the `rows` × `columns` cells its file holds, and the
// armies among them the writer keeps, row by row.
void ExpectJsonHolds(const std::string& json, const Map& map, int rows, int columns) {
    QJsonParseError error{};
    const QJsonObject top =
        QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).object();
    // A failed ASSERT leaves only this helper; the calling test goes on with its import.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const kv::MapFields& f = map.fields;
    EXPECT_EQ(Text(top["name"]), f.name);
    EXPECT_EQ(Text(top["width"]), f.width);
    EXPECT_EQ(Text(top["height"]), f.height);
    EXPECT_EQ(Text(top["speed"]), f.speed);
    EXPECT_EQ(Text(top["limit"]), f.limit);
    EXPECT_EQ(Text(top["author"]), f.author);
    EXPECT_EQ(Text(top["min"]), f.min);
    EXPECT_EQ(Text(top["max"]), f.max);
    kv::TextLines lines;
    for (const QJsonValue& line : top["description"].toArray()) {
        lines.push_back(Text(line));
    }
    EXPECT_EQ(lines, f.description);

    // The expected numbers come from the caller and are not worked out from the size texts, so the
    // conversion of a text such as "$0A" is itself under test.
    const QJsonArray cells = top["cells"].toArray();
    ASSERT_EQ(cells.size(), rows);
    for (int y = 1; y <= rows; ++y) {
        const QJsonArray row = cells[y - 1].toArray();
        ASSERT_EQ(row.size(), columns) << "row " << y;
        for (int x = 1; x <= columns; ++x) {
            // JSON holds rows of columns counted from 0, the grid columns of rows counted from 1,
            // hence the swapped and shifted indexes. The default of -1 keeps an entry that is no
            // whole number from passing as kind 0.
            ASSERT_EQ(row[x - 1].toInt(-1), map.grid[x][y].kind) << x << ", " << y;
        }
    }
    std::vector<std::string> want;
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            const kv::MapCell& c = map.grid[x][y];
            // The armies a saved file keeps: an army on zed, one without a name and one of count 0
            // are dropped, and the JSON must leave them out too.
            if (c.kind != kv::KindZed && !c.unitName.empty() && c.unitCount != 0) {
                want.push_back(std::to_string(x) + "," + std::to_string(y) + "," +
                               c.unitName.str() + "," + std::to_string(c.unitCount));
            }
        }
    }
    std::vector<std::string> got;
    for (const QJsonValue& v : top["armies"].toArray()) {
        const QJsonObject a = v.toObject();
        // Exactly x, y, name and count: an extra key would fail here, though the values read below
        // would not show it.
        ASSERT_EQ(a.size(), 4);
        got.push_back(std::to_string(a["x"].toInt()) + "," + std::to_string(a["y"].toInt()) + "," +
                      Text(a["name"]) + "," + std::to_string(a["count"].toInt()));
    }
    // Compares the order as well: an army at (2, 1) comes before one at (1, 2), since rows are
    // walked from the top.
    EXPECT_EQ(got, want);
}

} // namespace

// xml -> json -> xml gives the file back byte for byte, and the JSON between
// holds what the map holds.
TEST(KvmapJson, ExportThenImportGivesTheFileBack) {
    // The map together with the number of rows and columns its JSON must have.
    struct Case {
        std::string label;
        std::unique_ptr<Map> map;
        int rows;
        int columns;
    };
    // Filled one by one, because a Case owns its map through a unique_ptr and can be moved but not
    // copied, which an initializer list would need.
    std::vector<Case> cases;
    cases.push_back({"defaults", ClearedMap(), 10, 10});
    cases.push_back({"random 100 x 100", RandomMap(20261214), 100, 100});
    cases.push_back({"every byte", AllBytesMap(), 1, 26});
    // Sizes above the grid are cut to 100 × 100 for the cells, while the texts "150" and "120"
    // come back unchanged.
    cases.push_back({"beyond the grid", Sized("150", "120"), 100, 100});
    // With width 0 or less the rows are still there, each of them empty: height 3 gives three
    // empty rows. With height 0 or less there is no row at all, so the column count no longer
    // matters.
    cases.push_back({"width 0", Sized("0", "3"), 3, 0});
    cases.push_back({"negative width", Sized("-2", "2"), 2, 0});
    cases.push_back({"height 0", Sized("7", "0"), 0, 0});
    cases.push_back({"negative height", Sized("7", "-1"), 0, 0});
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The writer's own output is both the input of the export and the bytes the import must
        // give back.
        const std::string xml = kv::BuildMapFile(c.map->fields, c.map->grid);
        kvtest::Spit(dir / "in.XML", xml);
        const Outcome out = Export(dir / "in.XML", dir / "map.json");
        ASSERT_EQ(out.status, 0) << out.out;
        EXPECT_EQ(out.out, "");
        ExpectJsonHolds(kvtest::Slurp(dir / "map.json"), *c.map, c.rows, c.columns);
        const Outcome in = Import(dir / "map.json", dir / "out.XML");
        ASSERT_EQ(in.status, 0) << in.out;
        EXPECT_EQ(in.out, "");
        EXPECT_TRUE(kvtest::Slurp(dir / "out.XML") == xml) << "the saved file differs";
    }
    // The golden maps: each goes to JSON and back to what a save of it gives,
    // so what the JSON holds is what the file holds, not what the reader took
    // in (an army on zed, an army of count 0).
    for (const std::string name : {"worked-example", "armies-and-description", "descriptions",
                                   "flagged", "messy", "wide", "zero-width"}) {
        // Both the map as it came and its normalized form must end as the normalized one, since
        // the import writes a map as a save does.
        const std::string saved = kvtest::DataFile(name + ".normalized.XML");
        for (const std::string& file : {name + ".XML", name + ".normalized.XML"}) {
            SCOPED_TRACE(file);
            const Outcome out = Export(std::string(KV_TEST_DATA) + "/" + file, dir / "g.json");
            ASSERT_EQ(out.status, 0) << out.out;
            const Outcome in = Import(dir / "g.json", dir / "g.XML");
            ASSERT_EQ(in.status, 0) << in.out;
            EXPECT_TRUE(kvtest::Slurp(dir / "g.XML") == saved) << "the saved file differs";
        }
    }
}

// Spells out the whole file, so it fixes what the parsed comparisons cannot see: the order of
// keys, the indentation, a row of cells on one line and an army on one line. Sizes, speed and the
// like are strings; kinds, positions and counts are numbers.
TEST(KvmapJson, TheWorkedExampleInJson) {
    kvtest::TempDir dir;
    const Outcome out =
        Export(std::string(KV_TEST_DATA) + "/worked-example.XML", dir / "example.json");
    ASSERT_EQ(out.status, 0) << out.out;
    // The file is UTF-8: the species' accented letter takes the two bytes C5 A1 here, where
    // Windows-1250 has one.
    EXPECT_EQ(kvtest::Slurp(dir / "example.json"),
              "{\n"
              "    \"name\": \"\",\n"
              "    \"width\": \"2\",\n"
              "    \"height\": \"1\",\n"
              "    \"speed\": \"3\",\n"
              "    \"limit\": \"4\",\n"
              "    \"author\": \"\",\n"
              "    \"min\": \"0\",\n"
              "    \"max\": \"100\",\n"
              "    \"description\": [],\n"
              "    \"cells\": [\n"
              "        [1, 2]\n"
              "    ],\n"
              "    \"armies\": [\n"
              "        {\"x\": 2, \"y\": 1, \"name\": \"Beru\xC5\xA1ka\", \"count\": 1}\n"
              "    ]\n"
              "}\n");
}

// Size texts are texts: every form the integer conversion reads comes back as
// it was.
TEST(KvmapJson, SizeTextsThatAreNoPlainIntegersSurvive) {
    // The size as text, and the cells it must come to once converted and cut to the grid.
    struct Case {
        std::string width;
        std::string height;
        int rows;
        int columns;
    };
    // A "$", "x" or "0x" in front means hexadecimal, so "$0A" is 10 columns and "$64" is 100 rows.
    // Leading spaces, zeros and a plus sign are accepted, and "+150" is cut to 100. "-0" gives one
    // empty row, "$FFFFFFFF" two empty rows. "99999" with height "-3" has no rows, so its columns
    // are given as 0.
    const Case cases[] = {
        {"$0A", "x3", 3, 10},      {"0x4", "0X2", 2, 4},     {" 5", "  2", 2, 5},
        {"007", "+2", 2, 7},       {"-0", "1", 1, 0},        {"99999", "-3", 0, 0},
        {"+150", "$64", 100, 100}, {"$FFFFFFFF", "2", 2, 0},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("width \"" + c.width + "\", height \"" + c.height + "\"");
        const auto map = Sized(c.width, c.height);
        const std::string xml = kv::BuildMapFile(map->fields, map->grid);
        kvtest::Spit(dir / "in.XML", xml);
        const Outcome out = Export(dir / "in.XML", dir / "map.json");
        ASSERT_EQ(out.status, 0) << out.out;
        // Checks the size texts as well, which must reach the JSON in their original spelling and
        // not as the converted numbers.
        ExpectJsonHolds(kvtest::Slurp(dir / "map.json"), *map, c.rows, c.columns);
        const Outcome in = Import(dir / "map.json", dir / "out.XML");
        ASSERT_EQ(in.status, 0) << in.out;
        EXPECT_TRUE(kvtest::Slurp(dir / "out.XML") == xml) << "the saved file differs";
    }
}

// A width the writer never converts, as there is no row, is saved as it is,
// even one the reader would refuse.
TEST(KvmapJson, ImportKeepsAWidthThatNoRowConverts) {
    kvtest::TempDir dir;
    // None of these is an integer. They pass only because the height is "0": with a row to save,
    // the width would have to be converted.
    for (const std::string width : {"abc", "", "1.5"}) {
        SCOPED_TRACE(width);
        kvtest::Spit(dir / "map.json",
                     R"({"name": "", "width": ")" + width +
                         R"(", "height": "0", "speed": "3", "limit": "4", "author": "",)"
                         R"( "min": "0", "max": "100", "description": [], "cells": [],)"
                         R"( "armies": []})");
        const Outcome in = Import(dir / "map.json", dir / "map.XML");
        ASSERT_EQ(in.status, 0) << in.out;
        const auto map = ClearedMap();
        // The other fields in the JSON above must equal those SizedFields sets, or the bytes
        // differ for a reason that has nothing to do with the width.
        EXPECT_TRUE(kvtest::Slurp(dir / "map.XML") ==
                    kv::BuildMapFile(kvtest::SizedFields(width, "0"), map->grid));
    }
}

// A map the editor cannot save has no file form, so none in JSON either.
TEST(KvmapJson, ExportRefusesASizeTheWriterCannotConvert) {
    struct Case {
        std::string width;
        std::string height;
        std::string message;
    };
    // The width is valid in each case, so the refusal comes from the height alone: a word, an
    // empty text and a fraction.
    const Case cases[] = {
        {"5", "abc", "height: 'abc' is not a valid integer value"},
        {"5", "", "height: '' is not a valid integer value"},
        {"5", "2.0", "height: '2.0' is not a valid integer value"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Put together by hand, as the writer could not produce a file with such a height.
        kvtest::Spit(dir / "in.XML", "<width>" + c.width + "</width><height>" + c.height +
                                         "</height><fld><id>0</id><t>1</t></fld>");
        const Outcome out = Export(dir / "in.XML", dir / "map.json");
        EXPECT_EQ(out.status, 1);
        // The message names the file and then the field, without fixing what is printed before the
        // file's name.
        EXPECT_NE(out.out.find("in.XML: " + c.message), std::string::npos) << out.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "map.json"));
    }
}

// A map written by hand in the documented form is saved as the editor saves
// the same map.
TEST(KvmapJson, ImportOfAHandWrittenMap) {
    kvtest::TempDir dir;
    // The keys come in another order than an export writes them, with the armies before the cells
    // and sizes they are checked against, and the armies themselves are not row by row. The values
    // include the limits 0 and 255 for a kind and 65535 for a count. The text is UTF-8 and must be
    // converted.
    kvtest::Spit(dir / "hand.json", R"({
        "armies": [{"count": 65535, "name": "Vosa", "y": 2, "x": 3},
                   {"x": 1, "y": 1, "name": "Čmelák>", "count": 7}],
        "cells": [[0, 2, 3], [4, 255, 1]],
        "description": ["Dva řádky", "a & b"],
        "name": "Mapa", "width": "3", "height": "2", "speed": "5", "limit": "",
        "author": "Žofie", "min": "-1", "max": "x"
    })");
    const Outcome in = Import(dir / "hand.json", dir / "hand.XML");
    ASSERT_EQ(in.status, 0) << in.out;

    auto map = ClearedMap();
    kv::MapFields& f = map->fields;
    f.name = "Mapa";
    f.width = "3";
    f.height = "2";
    f.speed = "5";
    f.limit = "";
    // 8E is the Windows-1250 byte of the author's first letter. The escape ends there, as "o" is
    // no hexadecimal digit.
    f.author = "\x8Eofie";
    f.min = "-1";
    f.max = "x";
    // The "d" is written as \x64 because a plain "d" after \xE1 would be taken as a further digit
    // of that escape.
    f.description = {"Dva \xF8\xE1\x64ky", "a & b"};
    // Laid out as in the JSON, row by row, and turned to column and row when stored. Neither army
    // stands on the kind 4 cell, so both are kept.
    const int kinds[2][3] = {{0, 2, 3}, {4, 255, 1}};
    for (int y = 1; y <= 2; ++y) {
        for (int x = 1; x <= 3; ++x) {
            map->grid[x][y].setKind(kinds[y - 1][x - 1]);
        }
    }
    map->grid[3][2].unitName = "Vosa";
    map->grid[3][2].setCount(65535);
    map->grid[1][1].unitName = "\xC8mel\xE1k>";
    map->grid[1][1].setCount(7);
    EXPECT_TRUE(kvtest::Slurp(dir / "hand.XML") == kv::BuildMapFile(f, map->grid));
}

// JSON that is no map: exit status 1, a message that names the place, and no
// map written.
TEST(KvmapJson, MalformedJsonIsRefusedByName) {
    // A valid 3 × 2 map; each case changes one piece of it.
    const std::string valid =
        R"({"name": "N", "width": "3", "height": "2", "speed": "3", "limit": "4",)"
        R"( "author": "", "min": "0", "max": "100", "description": ["A"],)"
        R"( "cells": [[1, 2, 4], [1, 1, 3]],)"
        R"( "armies": [{"x": 2, "y": 1, "name": "Vosa", "count": 5}]})";
    // `doc` with its first `from` replaced by `to`.
    const auto swap = [](std::string doc, const std::string& from, const std::string& to) {
        // A piece that is not found is reported as a failure; otherwise a case with a misspelt
        // piece would quietly test the unchanged map.
        const std::size_t at = doc.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? doc : doc.replace(at, from.size(), to);
    };
    // The usual case, one change to the valid map. Cases that need two changes pass the result of
    // this through swap again.
    const auto with = [&](const std::string& from, const std::string& to) {
        return swap(valid, from, to);
    };
    // Must match the spelling in the valid map to the letter, spaces included, as it is searched
    // for there. The same goes for the army below.
    const std::string cells = "[[1, 2, 4], [1, 1, 3]]";
    const std::string army = R"({"x": 2, "y": 1, "name": "Vosa", "count": 5})";
    // One more than the 100 allowed: a row of 101 kinds and a list of 101 empty rows, both without
    // the outer brackets.
    std::string kinds101;
    std::string rows101;
    for (int i = 0; i < 101; ++i) {
        kinds101 += (i ? ", 1" : "1");
        rows101 += (i ? ", []" : "[]");
    }
    struct Case {
        std::string json;
        std::string message;
    };
    // Paths in the messages count from 0 as JSON does, columns and rows from 1 as the map does:
    // cells[1][2] is column 3, row 2. Bounds follow the map at hand, so x may be 1 to 3 at width
    // 3. In the broken UTF-8 case, C3 must be followed by a continuation byte and 28 is none; ten
    // characters stand before it, hence column 11. Moving the army to x = 3 puts it on the 4 that
    // ends the first row, which is zed.
    const Case cases[] = {
        {R"({"name": "N",)"
         "\n"
         R"(  "width" "3"})",
         "line 2, column 12: not valid JSON: missing name separator"},
        {"", "line 1, column 1: not valid JSON: illegal value"},
        {with("\"N\"", "\"\xC3\x28\""), "line 1, column 11: not valid JSON: invalid UTF8 string"},
        {"[1, 2]", "the document: a map is a JSON object, not an array"},
        {with("\"author\": \"\", ", ""), "author: missing"},
        {with("\"armies\"", "\"armys\""), "armys: no such key in a map"},
        {with("\"width\": \"3\"", "\"width\": 3"), "width: a string expected, not a number"},
        {with("\"min\": \"0\"", "\"min\": null"), "min: a string expected, not null"},
        {with("[\"A\"]", "\"A\""), "description: an array of lines expected, not a string"},
        {with("[\"A\"]", "[\"A\", 2]"), "description[1]: a string expected, not a number"},
        {with("[\"A\"]", R"(["A\r\nB"])"), "description[0]: a line holds a CR LF line break"},
        {with("\"N\"", "\"\xE4\xB8\xAD\""),
         "name: the character U+4E2D (at 0) has no Windows-1250 byte"},
        {with("\"N\"", R"("ab\ud83d\ude00")"),
         "name: the character U+1F600 (at 2) has no Windows-1250 byte"},
        {with("\"height\": \"2\"", "\"height\": \"two\""),
         "height: 'two' is not a valid integer value"},
        {with(cells, "{}"), "cells: an array of rows expected, not an object"},
        {with(cells, "[[1, 2, 4]]"), "cells: 1 rows, but the height \"2\" saves 2"},
        {with("[1, 1, 3]", "[1, 1]"), "cells[1]: 2 kinds, but the width \"3\" saves 3 a row"},
        {with("[1, 1, 3]", "7"), "cells[1]: an array of kinds expected, not a number"},
        {swap(with("\"height\": \"2\"", "\"height\": \"150\""), cells, "[" + rows101 + "]"),
         "cells: 101 rows; a map has at most 100"},
        {with("[1, 2, 4]", "[" + kinds101 + "]"), "cells[0]: 101 kinds; a row has at most 100"},
        {with("[1, 1, 3]", "[1, 1, 256]"),
         "cells[1][2] (column 3, row 2): 256 is out of range (0 to 255)"},
        {with("[1, 1, 3]", "[-1, 1, 3]"),
         "cells[1][0] (column 1, row 2): -1 is out of range (0 to 255)"},
        {with("[1, 1, 3]", "[1, 1.5, 3]"), "cells[1][1] (column 2, row 2): 1.5 is no whole number"},
        {with("[1, 2, 4]", "[\"1\", 2, 4]"),
         "cells[0][0] (column 1, row 1): a whole number expected, not a string"},
        {with(army, "[2, 1]"), "armies[0]: an object {x, y, name, count} expected, not an array"},
        {with("\"count\": 5}", "\"count\": 5, \"who\": 1}"),
         "armies[0].who: no such key in an army (x, y, name, count)"},
        {with(", \"count\": 5", ""), "armies[0].count: missing"},
        {with("\"count\": 5", "\"count\": 0"), "armies[0].count: 0 is out of range (1 to 65535)"},
        {with("\"count\": 5", "\"count\": 65536"),
         "armies[0].count: 65536 is out of range (1 to 65535)"},
        {with("\"x\": 2", "\"x\": 4"), "armies[0].x: 4 is out of range (1 to 3)"},
        {with("\"y\": 1", "\"y\": 0"), "armies[0].y: 0 is out of range (1 to 2)"},
        {with("\"Vosa\"", "\"\""), "armies[0].name: empty; an army has a name"},
        {with("\"Vosa\"", "\"Vosa Vosa V\""),
         "armies[0].name: 11 characters; an army's name has at most 10"},
        {with("\"x\": 2", "\"x\": 3"),
         "armies[0]: column 3, row 1 is zed (kind 4), where the map's file keeps no army"},
        {with(army, army + ", " + army),
         "armies[1]: column 2, row 1 already has an army, armies[0]"},
        {swap(with("\"height\": \"2\"", "\"height\": \"0\""), cells, "[]"),
         "armies[0]: the map's file holds no cells at this size, and so no army"},
    };
    kvtest::TempDir dir;
    // The unchanged map is one, so each refusal is due to its one change.
    kvtest::Spit(dir / "valid.json", valid);
    const Outcome fine = Import(dir / "valid.json", dir / "valid.XML");
    ASSERT_EQ(fine.status, 0) << fine.out;
    for (const Case& c : cases) {
        // Cut, so that the long cases do not swamp a failure's output.
        SCOPED_TRACE(c.json.substr(0, 400));
        kvtest::Spit(dir / "bad.json", c.json);
        const Outcome in = Import(dir / "bad.json", dir / "out.XML");
        EXPECT_EQ(in.status, 1);
        // The file's name is part of the search, so the place must follow it directly and not
        // merely appear somewhere in the output.
        EXPECT_NE(in.out.find("bad.json: " + c.message), std::string::npos) << in.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.XML"));
    }
}

// The form is chosen by the extension; until others exist, any other is bad
// usage, and nothing is read or written.
TEST(KvmapJson, OtherFormsAreBadUsage) {
    // Bad usage has exit status 2, apart from the 1 of a map that is refused.
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"export in.XML -o out.png", "export: out.png has no extension of a known form"},
        {"export in.XML -o out", "export: out has no extension of a known form"},
        {"import in.XML -o out.XML", "import: in.XML has no extension of a known form"},
        {"export in.XML", "export takes one map file and -o OUT.json or OUT.tmx"},
        {"import a.json b.json -o out.XML", "import takes one .json, .tmx or .tmj file and -o MAP"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Run inside the empty folder with bare names. There is no in.XML there, so the usage
        // message also shows that the arguments are judged before a file is looked for.
        const Outcome run = Shell("cd " + Q(dir.path().string()) + " && \"$K\" " + c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.out.find("kvmap: " + c.message), std::string::npos) << run.out;
        EXPECT_EQ(dir.Entries(), 0u);
    }
    // Upper case is the same extension.
    kvtest::Spit(dir / "in.XML", kvtest::DataFile("worked-example.XML"));
    // The whole way through OUT.JSON and back, so the capital extension is tested on both export
    // and import.
    EXPECT_EQ(Export(dir / "in.XML", dir / "OUT.JSON").status, 0);
    EXPECT_EQ(Import(dir / "OUT.JSON", dir / "back.XML").status, 0);
    EXPECT_TRUE(kvtest::Slurp(dir / "back.XML") == kvtest::DataFile("worked-example.XML"));
}

// Hostile JSON of tens of MiB, refused (or, for the description of empty
// lines, imported) with peak memory within 6 x the input + 100 MiB.
TEST(KvmapJson, HostileImportsStayWithinBoundedMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no memory of kvmap's";
#endif
    // 40 MiB, or 41,943,040 bytes, as the rough size of each document.
    constexpr std::size_t Size = 40u << 20;
    const std::string army = R"({"x": 1, "y": 1, "name": "V", "count": 1})";
    // Functions rather than strings, so that each document is built only when its turn comes and
    // they are not all held at once. The divisors are an item's length plus one for its comma: 2
    // for "1", 3 for "[]". The first four are broken off from the full form of a map and consist
    // almost wholly of one repeated item.
    const std::function<std::string()> cases[] = {
        [] { return "{\"cells\": [[" + Repeated("1", Size / 2) + "]]}"; },
        [] { return "{\"cells\": [" + Repeated("[]", Size / 3) + "]}"; },
        [&] { return "{\"armies\": [" + Repeated(army, Size / (army.size() + 1)) + "]}"; },
        [] { return "{\"name\": [" + Repeated("{}", Size / 3) + "]}"; },
        // Maps, though large ones: a name of 40 MiB, 14 million empty lines.
        [] {
            return R"({"name": ")" + std::string(Size, 'N') +
                   R"(", "width": "1", "height": "1", "speed": "3", "limit": "4",)"
                   R"( "author": "", "min": "0", "max": "100", "cells": [[1]], "armies": [],)"
                   R"( "description": []})";
        },
        [] {
            return R"({"name": "", "width": "1", "height": "1", "speed": "3", "limit": "4",)"
                   R"( "author": "", "min": "0", "max": "100", "cells": [[1]], "armies": [],)"
                   R"( "description": [)" +
                   Repeated("\"\"", Size / 3) + "]}";
        },
    };
    kvtest::TempDir dir;
    for (const auto& make : cases) {
        std::size_t size = 0;
        {
            // The block frees the test's own copy before kvmap is started; only the size is needed
            // afterwards.
            const std::string json = make();
            size = json.size();
            kvtest::Spit(dir / "a.json", json);
        }
        SCOPED_TRACE(kvtest::Slurp(dir / "a.json").substr(0, 40));
        const kvmaptest::PeakRun run =
            kvmaptest::KvmapPeak("import " + Q(dir / "a.json") + " -o " + Q(dir / "a.XML"));
        const bool map = std::filesystem::exists(dir / "a.XML");
        // Status and file must agree: 0 with a map written, 1 with none.
        EXPECT_EQ(run.status, map ? 0 : 1);
        // For an input of 40 MiB the limit is 6 × 40 + 100 = 340 MiB. The fixed part covers what
        // the program needs whatever the input.
        EXPECT_LE(run.peakBytes, 6 * size + (100u << 20))
            << run.peakBytes / (1 << 20) << " MiB for " << size / (1 << 20) << " MiB";
        if (map) {
            // Tells the two large maps apart by how they begin: the one with the long name has an
            // N right after the quote, the other an empty name.
            const bool name = kvtest::Slurp(dir / "a.json").starts_with("{\"name\": \"N");
            auto small = ClearedMap();
            small->fields.width = "1";
            small->fields.height = "1";
            // The size is checked instead of the content: a plain 1 × 1 map plus what was added.
            // The long name adds its 41,943,040 bytes; the description adds two bytes for each of
            // its 13,981,013 empty lines, 27,962,026 in all. This holds as long as the cleared
            // map's other fields are as long as those in the JSON.
            EXPECT_EQ(std::filesystem::file_size(dir / "a.XML"),
                      kv::BuildMapFile(small->fields, small->grid).size() +
                          (name ? Size : 2 * (Size / 3)));
        }
        // Without this the next case would find the old map and take a refusal for an import.
        // Removing a file that is not there does no harm.
        std::filesystem::remove(dir / "a.XML");
    }
}
