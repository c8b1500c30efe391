// A block of cells as JSON, the clipboard's form: every block the map window
// can copy comes back as it was, the text is the documented one, and what is
// no such block is refused with its place named.
#include "interop/MapJson.h"
#include "interop/RegionJson.h"
#include "interop_test_util.h"
#include "platform/Cp1250.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using kvmaptest::Repeated;

namespace {

// A block of `w` x `h` cells of `kind`, none with an army.
kv::Region Block(int w, int h, std::uint8_t kind = kv::KindNorm) {
    // The block is sized before it is filled, and at() is used only afterwards, so `cells` has to
    // hold w * h entries first. Block(4, 3) gives 12 cells, all of one kind.
    kv::Region r;
    r.width = w;
    r.height = h;
    // The cast comes before the multiplication, so the product is formed as std::size_t and not as
    // int.
    r.cells.assign(static_cast<std::size_t>(w) * h, kv::MapCell{});
    for (kv::MapCell& c : r.cells) {
        c.kind = kind;
    }
    return r;
}

// An army named by the Windows-1250 form of `utf8`.
void PutArmy(kv::Region& r, int col, int row, const char* utf8, std::uint16_t count) {
    // The cell holds one byte a character, not the UTF-8 of the source: "Chrobák" is 8 bytes here
    // and 7 in the cell. Neither the cell's kind nor the count is checked, which lets the tests
    // also build armies on walls, empty names and counts of 0.
    r.at(col, row).unitName = kv::ToCp1250(QString::fromUtf8(utf8));
    r.at(col, row).unitCount = count;
}

// Every kind 0..255 and, off the walls, whole armies of random Windows-1250
// names (any of the 256 bytes) and counts: what CopyRegion can give.
kv::Region RandomBlock(unsigned seed, int w, int h) {
    // The standard fixes the sequence mt19937 gives for a seed, and plain remainders are taken
    // from it instead of library distributions, so a failing block comes back the same on the next
    // run.
    std::mt19937 rng(seed);
    kv::Region r = Block(w, h);
    for (kv::MapCell& c : r.cells) {
        // One draw in two gives one of the four terrains, 1 to 4; the other half ranges over 0 to
        // 255. Terrains, walls among them, are therefore common while odd kinds still turn up.
        c.setKind(rng() % 2 ? 1 + rng() % 4 : rng() % 256);
        // The kind must be set before this test, because an army on a wall is dropped by the JSON
        // and the block would not come back equal. Off the walls about one cell in three gets an
        // army.
        if (c.kind != kv::KindZed && rng() % 3 == 0) {
            // The length runs from 1 to Capacity and is never 0, since an army with an empty name
            // is not carried.
            std::string name(1 + rng() % kv::UnitName::Capacity, ' ');
            for (char& ch : name) {
                ch = static_cast<char>(rng() % 256);
            }
            c.unitName = name;
            // The remainder is 0 to 65534, so the count is 1 to 65535: the full range the reader
            // takes, and never the 0 that would make half an army.
            c.setCount(1 + rng() % 65535);
        }
    }
    return r;
}

// The `at`-th (from 0) occurrence of `from` in `text` replaced by `to`.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    // The search stops at the first match, so `from` must be long enough to hit the intended
    // place. Later matches stay as they are.
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        // A pattern that is not there fails the test instead of quietly leaving a case unedited.
        // ADD_FAILURE is used because gtest's fatal FAIL cannot stand in a function that returns a
        // value.
        ADD_FAILURE() << "no " << from << " in " << text;
        return text;
    }
    return text.replace(at, from.size(), to);
}

} // namespace

// Blocks the window can copy go to JSON and back exactly, and the text of the
// block read back is the text written.
TEST(RegionJson, RoundTripIsExact) {
    struct Case {
        const char* label;
        kv::Region region;
    };
    std::vector<Case> cases;
    cases.push_back({"one cell", Block(1, 1)});
    {
        // Kind 0 is none of the four terrains, yet only kind 4 bars an army, so this one must
        // survive with the highest count.
        kv::Region r = Block(1, 1, 0);
        PutArmy(r, 0, 0, "Chrobák", 65535);
        cases.push_back({"one cell of kind 0 with an army", r});
    }
    {
        // Walls without armies beside armies with Czech names, a name of 10
        // characters and the extreme counts; kinds beyond the four terrains.
        kv::Region r = Block(4, 3, kv::KindZed);
        // The four cells that get armies are first turned from walls into something else; left as
        // walls they would lose their armies on the way.
        r.at(1, 1).kind = kv::KindNorm;
        r.at(2, 1).kind = kv::KindBaz;
        r.at(3, 2).kind = 255;
        r.at(0, 2).kind = kv::KindSk;
        PutArmy(r, 1, 1, "Chrobák", 1);
        // Š, ť, Ž and Ď are in Windows-1250 but not in Latin-1, so a mix-up of the two encodings
        // shows here, which á alone would not reveal.
        PutArmy(r, 2, 1, "Šťovík ŽĎ", 65535);
        PutArmy(r, 3, 2, "Mravenecxy", 300);
        // The quote, the backslash and the tab must be escaped in a JSON string; the characters
        // after them matter to markup, not to JSON, and must come through unchanged.
        PutArmy(r, 0, 2, "\"\\/\t<>&", 7);
        cases.push_back({"walls and Windows-1250 names", r});
    }
    {
        // All 256 bytes, ten to a name, on one row.
        kv::Region r = Block(26, 1, kv::KindBaz);
        // Steps of ten give b = 0, 10, ... 250, which makes 26 names and explains the width of 26.
        // The last one is shorter: bytes 250 to 255.
        for (int b = 0; b < 256; b += 10) {
            std::string name;
            for (int c = b; c < std::min(b + 10, 256); ++c) {
                name.push_back(static_cast<char>(c));
            }
            // The first name starts with a zero byte, so names must travel by length and not as
            // zero-terminated strings.
            r.at(b / 10, 0).unitName = name;
            // One is added because b starts at 0, and an army with a count of 0 would not be
            // carried. The counts run 1, 11, ... 251.
            r.at(b / 10, 0).unitCount = static_cast<std::uint16_t>(b + 1);
        }
        cases.push_back({"every byte in a name", r});
    }
    cases.push_back({"100 x 100", RandomBlock(1, kv::RegionMax, kv::RegionMax)});
    {
        // The longest text a block gives: within the reader's bounds.
        kv::Region r = Block(kv::RegionMax, kv::RegionMax);
        for (kv::MapCell& c : r.cells) {
            c.unitName = std::string(kv::UnitName::Capacity, '\x01');
            c.unitCount = 65535;
        }
        cases.push_back({"an army in every cell of 100 x 100", r});
    }
    // A single column and a single row: code that swapped width and height would pass on the
    // square blocks but not on these.
    cases.push_back({"1 x 100", RandomBlock(2, 1, kv::RegionMax)});
    cases.push_back({"100 x 1", RandomBlock(3, kv::RegionMax, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string json = kvmap::RegionToJson(c.region);
        const kv::Region back = kvmap::RegionFromJson(json);
        // The sizes are compared separately so that a failure prints the numbers; the check of the
        // whole block says only that the two differ.
        EXPECT_EQ(back.width, c.region.width);
        EXPECT_EQ(back.height, c.region.height);
        EXPECT_TRUE(back == c.region);
        // Writing the block that was read must give the same bytes, so the text depends on the
        // block's content alone.
        EXPECT_EQ(kvmap::RegionToJson(back), json);
    }
}

// A cell keeps an army where a map's file would: a name without a count, a
// count without a name and an army left on a wall come back as the terrain
// alone, and the cells around them as they were.
TEST(RegionJson, HalfArmiesAndArmiesOnWallsAreNotCarried) {
    kv::Region r = Block(3, 2);
    r.at(2, 1).kind = kv::KindZed;
    // Three armies that must vanish, one for each reason: no count, no name, and a wall
    // underneath. The fourth, at column 2 of row 0, is whole and stands next to them to show that
    // only the faulty ones go.
    PutArmy(r, 0, 0, "Chrobák", 0);
    PutArmy(r, 1, 0, "", 12);
    PutArmy(r, 2, 1, "Zeď", 5);
    PutArmy(r, 2, 0, "Beruška", 3);
    // Built afresh and not copied from `r`, so the cells that lost an army must match cells that
    // never had one, with no leftover name or count.
    kv::Region expected = Block(3, 2);
    expected.at(2, 1).kind = kv::KindZed;
    PutArmy(expected, 2, 0, "Beruška", 3);
    EXPECT_TRUE(kvmap::RegionFromJson(kvmap::RegionToJson(r)) == expected);
}

// The exact text: one row of cells a line, armies row by row, names escaped
// as the map's JSON escapes them.
TEST(RegionJson, WritesTheDocumentedText) {
    kv::Region r = Block(3, 2);
    r.at(1, 0).kind = kv::KindBaz;
    r.at(2, 0).kind = 200;
    r.at(0, 1).kind = kv::KindZed;
    // The JSON counts columns and rows from 1 while at() counts from 0, so this army at (2, 0) is
    // written as x 3, y 1. Kind 200 is no terrain but still holds an army.
    PutArmy(r, 2, 0, "a\"b\\c\x01", 9);
    PutArmy(r, 1, 1, "Chrobák", 25);
    EXPECT_EQ(kvmap::RegionToJson(r), "{\n"
                                      "    \"kind\": \"kavrel-region\",\n"
                                      "    \"width\": 3,\n"
                                      "    \"height\": 2,\n"
                                      "    \"cells\": [\n"
                                      "        [1, 2, 200],\n"
                                      "        [4, 1, 1]\n"
                                      "    ],\n"
                                      "    \"armies\": [\n"
                                      "        {\"x\": 3, \"y\": 1, \"name\": "
                                      "\"a\\\"b\\\\c\\u0001\", \"count\": 9},\n"
                                      "        {\"x\": 2, \"y\": 2, \"name\": \"Chrobák\", "
                                      "\"count\": 25}\n"
                                      "    ]\n"
                                      "}\n");
    // Without armies the key stays, with an empty array on the same line. It cannot be left out,
    // as the reader refuses a text that has no "armies".
    EXPECT_EQ(kvmap::RegionToJson(Block(1, 1)), "{\n"
                                                "    \"kind\": \"kavrel-region\",\n"
                                                "    \"width\": 1,\n"
                                                "    \"height\": 1,\n"
                                                "    \"cells\": [\n"
                                                "        [1]\n"
                                                "    ],\n"
                                                "    \"armies\": []\n"
                                                "}\n");
}

// JSON written elsewhere: keys in any order, a $schema, escapes, whole
// numbers written as decimals, no line breaks.
TEST(RegionJson, ReadsJsonWrittenElsewhere) {
    const kv::Region r = kvmap::RegionFromJson(
        R"({"armies":[{"count":2.0,"name":"Chrob\u00e1k","y":1,"x":2}],"cells":[[3,1]],)"
        R"("height":1,"width":2,"kind":"kavrel-region","$schema":"kavrel-region.schema.json"})");
    kv::Region expected = Block(2, 1);
    expected.at(0, 0).kind = kv::KindSk;
    PutArmy(expected, 1, 0, "Chrobák", 2);
    EXPECT_TRUE(r == expected);
}

// What is no block of cells is refused, the message starting with the place
// of the first fault.
TEST(RegionJson, RefusesWhatIsNoBlock) {
    const std::string base = R"({"kind": "kavrel-region", "width": 3, "height": 2,)"
                             R"( "cells": [[1, 2, 3], [4, 1, 1]],)"
                             R"( "armies": [{"x": 2, "y": 1, "name": "Chrobák", "count": 25}]})";
    // The cases below are mostly edits of this text, so it must be readable itself; otherwise they
    // could be refused for a fault they share.
    ASSERT_NO_THROW(kvmap::RegionFromJson(base));
    // Must match the army inside `base` byte for byte, because Edited looks it up there.
    const std::string army = R"({"x": 2, "y": 1, "name": "Chrobák", "count": 25})";
    // Edits the army by itself and then puts it back into `base`, so `from` is sought only within
    // the army. armyWith("25", "0") gives the base text with a count of 0.
    const auto armyWith = [&](const std::string& from, const std::string& to) {
        return Edited(base, army, Edited(army, from, to));
    };
    std::string mapJson;
    {
        // The text comes from the real map writer, so the hint about a whole map is tested against
        // the form MapToJson gives now.
        auto map = kvmaptest::WorkedExample();
        mapJson = kvmap::MapToJson(map->fields, map->grid);
    }
    struct Case {
        const char* label;
        std::string json;
        std::string message; // how the message starts
    };
    // Both nesting cases stop at the 1026th level. In the second, the object and the cells array
    // are two levels already and the brackets begin at column 73, so column 1096 is level 1096 -
    // 73 + 3 = 1026. The size case subtracts 8 because "Chrobák" takes 8 bytes in UTF-8, though it
    // has 7 characters; the limit on names counts characters.
    const Case cases[] = {
        {"empty text", "", "line 1, column 1: not valid JSON: illegal value"},
        {"plain text", "Chrobák", "line 1, column 2: not valid JSON: illegal value"},
        {"cut short", base.substr(0, 40), "line 1, column 41: not valid JSON: unterminated string"},
        {"invalid UTF-8", Edited(base, "Chrobák", "\xC3\x28"),
         "line 1, column 122: not valid JSON: invalid UTF8 string"},
        {"an array", "[1, 2]", "the document: a block of cells is a JSON object, not an array"},
        {"a map's JSON", mapJson,
         "kind: missing; this is the JSON of a whole map, and a block of cells has "
         "\"kind\": \"kavrel-region\""},
        {"other JSON", R"({"id": 7})",
         "kind: missing; a block of cells has \"kind\": \"kavrel-region\""},
        {"wrong kind", Edited(base, "kavrel-region", "kavrel-map"),
         "kind: \"kavrel-map\"; a block of cells has \"kind\": \"kavrel-region\""},
        {"kind a number", Edited(base, "\"kavrel-region\"", "1"),
         "kind: a string expected, not a number"},
        {"missing width", Edited(base, R"("width": 3, )", ""), "width: missing"},
        {"missing cells", Edited(base, R"( "cells": [[1, 2, 3], [4, 1, 1]],)", ""),
         "cells: missing"},
        {"missing armies", Edited(base, R"(, "armies": [)" + army + "]", ""), "armies: missing"},
        {"unknown key", Edited(base, R"("width")", R"("depth": 1, "width")"),
         "depth: no such key in a block of cells"},
        {"unknown army key", armyWith(R"("x")", R"("colour": 1, "x")"),
         "armies[0].colour: no such key in an army"},
        {"$schema a number", Edited(base, R"("width")", R"("$schema": 1, "width")"),
         "$schema: a string expected, not a number"},
        {"width 0", Edited(base, R"("width": 3)", R"("width": 0)"),
         "width: 0 is out of range (1 to 100)"},
        {"width 101", Edited(base, R"("width": 3)", R"("width": 101)"),
         "width: 101 is out of range (1 to 100)"},
        {"height 0", Edited(base, R"("height": 2)", R"("height": 0)"),
         "height: 0 is out of range (1 to 100)"},
        {"width a string", Edited(base, R"("width": 3)", R"("width": "3")"),
         "width: a whole number expected, not a string"},
        {"width a fraction", Edited(base, R"("width": 3)", R"("width": 2.5)"),
         "width: 2.5 is no whole number"},
        {"huge width", Edited(base, R"("width": 3)", R"("width": 1e300)"),
         "width: 1e+300 is out of range (1 to 100)"},
        {"a row too short", Edited(base, "[4, 1, 1]", "[4, 1]"),
         "cells[1]: 2 kinds, but the width is 3"},
        {"a row too long", Edited(base, "[1, 2, 3]", "[1, 2, 3, 1]"),
         "cells[0]: 4 kinds, but the width is 3"},
        {"a row missing", Edited(base, ", [4, 1, 1]", ""), "cells: 1 rows, but the height is 2"},
        {"a row no array", Edited(base, "[4, 1, 1]", "4"),
         "cells[1]: an array of kinds expected, not a number"},
        {"kind 256", Edited(base, "[1, 2, 3]", "[1, 256, 3]"),
         "cells[0][1] (column 2, row 1): 256 is out of range (0 to 255)"},
        {"kind -1", Edited(base, "[4, 1, 1]", "[4, 1, -1]"),
         "cells[1][2] (column 3, row 2): -1 is out of range (0 to 255)"},
        {"kind huge", Edited(base, "[4, 1, 1]", "[4, 12345678901234567890, 1]"),
         "cells[1][1] (column 2, row 2): 1.23457e+19 is out of range (0 to 255)"},
        {"kind null", Edited(base, "[4, 1, 1]", "[4, null, 1]"),
         "cells[1][1] (column 2, row 2): a whole number expected, not null"},
        {"army no object", Edited(base, army, "7"),
         "armies[0]: an object {x, y, name, count} expected, not a number"},
        {"army on a wall", armyWith(R"("x": 2, "y": 1)", R"("x": 1, "y": 2)"),
         "armies[0]: column 1, row 2 is zed (kind 4), which holds no army"},
        {"two armies on one cell", Edited(base, army, army + ", " + army),
         "armies[1]: column 2, row 1 already has an army, armies[0]"},
        {"army off the block, right", armyWith(R"("x": 2)", R"("x": 4)"),
         "armies[0].x: 4 is out of range (1 to 3)"},
        {"army off the block, below", armyWith(R"("y": 1)", R"("y": 3)"),
         "armies[0].y: 3 is out of range (1 to 2)"},
        {"army off the block, above", armyWith(R"("y": 1)", R"("y": 0)"),
         "armies[0].y: 0 is out of range (1 to 2)"},
        {"army without x", armyWith(R"("x": 2, )", ""), "armies[0].x: missing"},
        {"name of 11 characters", armyWith("Chrobák", "Chrobákovec"),
         "armies[0].name: 11 characters; an army's name has at most 10"},
        {"empty name", armyWith("Chrobák", ""), "armies[0].name: empty; an army has a name"},
        {"name with no Windows-1250 byte", armyWith("Chrobák", "Chrobжk"),
         "armies[0].name: the character U+0436 (at 5) has no Windows-1250 byte"},
        {"name outside the BMP", armyWith("Chrobák", "\\ud83d\\ude00"),
         "armies[0].name: the character U+1F600 (at 0) has no Windows-1250 byte"},
        {"count 0", armyWith("25", "0"), "armies[0].count: 0 is out of range (1 to 65535)"},
        {"count 65536", armyWith("25", "65536"),
         "armies[0].count: 65536 is out of range (1 to 65535)"},
        {"count huge", armyWith("25", "-1e308"),
         "armies[0].count: -1e+308 is out of range (1 to 65535)"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'),
         "line 1, column 1026: not valid JSON: too deeply nested document"},
        {"deep nesting in cells",
         Edited(base, "[4, 1, 1]", std::string(5000, '[') + std::string(5000, ']')),
         "line 1, column 1096: not valid JSON: too deeply nested document"},
        {"a block's worth of values many times over",
         Edited(base, army, "1, " + Repeated("[0, 0]", 70000)),
         "the document: more than 200000 keys and values; no block of cells holds so many"},
        {"over 16 MiB", Edited(base, "Chrobák", std::string(std::size_t{16} << 20, 'a')),
         "the document: " + std::to_string(base.size() - 8 + (std::size_t{16} << 20)) +
             " bytes; a block's JSON has at most 16777216"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // The call has to throw; coming back at all is the failure. An exception of another
            // type is not caught here and ends the whole test as failed.
            kvmap::RegionFromJson(c.json);
            ADD_FAILURE() << "read";
        } catch (const kvmap::MapJsonError& e) {
            const std::string what = e.what();
            // Only the start is compared, so the reader may add detail after it. A message shorter
            // than the expected one yields a shorter substring and fails the comparison.
            EXPECT_EQ(what.substr(0, c.message.size()), c.message);
            // Holds for the inputs of many megabytes too: a message must not quote the input at
            // length.
            EXPECT_LT(what.size(), 200u) << what;
        }
    }
}

// A block no JSON of this form holds is refused by the writer, not written
// as a text the reader would refuse.
TEST(RegionJson, WriterRefusesBlocksWithoutAForm) {
    // The sizes still promise 6 cells but 5 are left, a mismatch that only a check of the vector's
    // length against width times height can find.
    kv::Region ragged = Block(3, 2);
    ragged.cells.pop_back();
    struct Case {
        const char* label;
        kv::Region region;
        std::string message;
    };
    // Each block has one thing to complain about first: a default Region has width 0, which is
    // reported before anything else, and the tall block has all of its 101 cells, so only its
    // height is wrong.
    const Case cases[] = {
        {"empty", kv::Region{}, "width: 0 is out of range (1 to 100)"},
        {"too tall", Block(1, 101), "height: 101 is out of range (1 to 100)"},
        {"cells missing", ragged, "cells: 5 cells for a block of 3 x 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            kvmap::RegionToJson(c.region);
            ADD_FAILURE() << "written";
        } catch (const kvmap::MapJsonError& e) {
            // Here the whole message is compared, not just its start as for the reader.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
