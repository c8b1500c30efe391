#include "map_test_util.h"

#include <gtest/gtest.h>

using namespace kv;
using kvtest::NewGrid;
using kvtest::SizedFields;

namespace {

std::string Listing(const std::vector<MapFinding>& findings) {
    std::string out;
    for (const auto& f : findings) {
        out += std::to_string(f.line) + ": " + f.message + "\n";
    }
    return out;
}

} // namespace

TEST(MapCheck, AWrittenMapHasNoFindings) {
    auto grid = NewGrid();
    // Name and count are set together, since either one without the other would be a finding of
    // its own.
    grid->g[3][2].kind = KindSk;
    grid->g[3][2].unitName = "Vosa";
    grid->g[3][2].unitCount = 12;
    MapFields f = SizedFields("100", "100");
    f.description = {"A", ""};
    EXPECT_EQ(Listing(CheckMapBytes(BuildMapFile(f, grid->g))), "");
}

TEST(MapCheck, FlagsWhatTheEditorWouldIgnoreCutOrDrop) {
    // Something to flag on each of its eight lines.
    const std::string bytes = kvtest::DataFile("flagged.XML");
    const std::string expected =
        "1: bytes in no tag are ignored: \"stray\"\n"
        "2: unknown tag <Name> is ignored\n"
        "3: <t> has no current <id> and is ignored\n"
        "3: terrain 9 is outside 0..3; the cell is not drawn\n"
        "3: army name \"Chroustkovec\" is longer than 10 characters and is cut\n"
        "3: army count 70000 is outside 0..65535 and becomes 4464\n"
        "4: cell (2, 1) has a wall with an army; the editor drops it on saving\n"
        "5: cell (3, 1) has an army name without a count; the editor drops it on saving\n"
        "5: bytes in no tag are ignored: \"junk\\r\\n\"\n"
        "6: cell (1, 2) has an army count without a name; the editor drops it on saving\n"
        "6: cell (1, 1) (id 0) is named twice; the later record wins\n"
        "7: <t> has an id outside the grid of 100 x 100 and is ignored\n"
        "7: cell (3, 3) lies outside the 3 x 2 map; it is neither drawn nor saved\n"
        "8: text after </world> (the editor still reads it)\n";
    EXPECT_EQ(Listing(CheckMapBytes(bytes)), expected);
}

TEST(MapCheck, KnowsExactlyTheTagsOfAMapFile) {
    // Each tag a written map holds, opening and closing, is known; its near
    // misses by a letter, a case or a length are not.
    const auto unknown = [](const std::string& tag) {
        // Gives npos when the tag is known. It looks for this one message and not an empty
        // listing, because so short a file can have other findings.
        return Listing(CheckMapBytes("<" + tag + ">0</" + tag + ">\r\n"))
            .find("unknown tag <" + tag + "> is ignored");
    };
    for (const char* tag : {"name", "width", "height", "speed", "limit", "description", "author",
                            "min", "max", "class", "world", "fld", "id", "t", "u", "c"}) {
        EXPECT_EQ(unknown(tag), std::string::npos) << tag;
    }
    for (const char* tag : {"x", "ix", "fl", "mix", "Name", "names", "widths", "clas", "heigh",
                            "descriptio", "authors", "worlds"}) {
        EXPECT_NE(unknown(tag), std::string::npos) << tag;
    }
}

TEST(MapCheck, SizesAndTruncation) {
    const std::pair<std::string, std::string> cases[] = {
        {"<width>0</width><height>101</height><id>1</id><t>0</t></world>",
         "1: <t> comes after a <width> of 0 and is ignored\n"
         "0: width 0 is outside 1..100\n"
         "0: height 101 is outside 1..100\n"},
        {"<height>1.5</height><width>2</width></world>\r\n",
         "0: height \"1.5\" is not an integer\n"},
        {"<width>2</width><height>2</height><id>0</id><t>1",
         "1: the file ends in the value of <t>, which is never applied\n"},
        {"<world><id>0</id><t>2</t></world>",
         "1: <t> comes before any <width> and is ignored\n"
         "0: no <width>: the editor keeps the width it showed\n"
         "0: no <height>: the editor keeps the height it showed\n"},
        {"<width>2</width>\r\n<height>1</height><id>x</id><t>1</t></world>",
         "2: 'x' is not a valid integer value; the editor stops reading here\n"},
        {"<width>2</width><height>1</height></world><name",
         "1: text after </world> (the editor still reads it)\n"
         "1: the file ends inside a tag\n"},
    };
    for (const auto& [bytes, expected] : cases) {
        // The bytes are printed on failure, since the rows have no names.
        EXPECT_EQ(Listing(CheckMapBytes(bytes)), expected) << bytes;
    }
}
