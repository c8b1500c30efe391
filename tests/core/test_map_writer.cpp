/*
 * Checks the bytes BuildMapFile makes from fields and a grid. Two tests compare a whole file or
 * its length; the others look for single elements or cut out the cell block with CellBlock and
 * compare it with lines built by CellLine. The last test expects a ConvertError for sizes that are
 * no integers.
 */
#include "map_test_util.h"

#include "model/Errors.h"

#include <gtest/gtest.h>

using namespace kv;
using kvtest::NewGrid;
using kvtest::SizedFields;

namespace {

// The cell block: everything between `<class>0</class>` and `</world>`.
std::string CellBlock(const std::string& file) {
    // Both markers must be in the file. The block keeps the empty line that ends each row, so
    // expected texts must include it.
    const std::string open = "<class>0</class>\r\n";
    const auto start = file.find(open) + open.size();
    const auto end = file.rfind("</world>\r\n");
    return file.substr(start, end - start);
}

// Here t is the terrain as the file holds it, one less than the cell's kind. The defaults give the
// empty <u> and <c> of a cell without an army.
std::string CellLine(std::int64_t id, int t, const std::string& u = "", const std::string& c = "") {
    return "<fld><id>" + std::to_string(id) + "</id><t>" + std::to_string(t) + "</t><u>" + u +
           "</u><c>" + c + "</c></fld>\r\n";
}

} // namespace

TEST(MapWriter, WorkedExampleByteForByte) {
    auto grid = NewGrid();
    grid->g[2][1].kind = KindBaz;
    grid->g[2][1].unitName = "Beru\x9A"
                             "ka";
    grid->g[2][1].unitCount = 1;
    const std::string expected = kvtest::DataFile("worked-example.XML");
    const std::string file = BuildMapFile(SizedFields("2", "1"), grid->g);
    EXPECT_EQ(file.size(), 352u);
    EXPECT_EQ(file, expected);
}

TEST(MapWriter, SizesWithStartUpTexts) {
    auto grid = NewGrid();
    // A cell without an army takes 44 bytes plus the digits of its id, and each row 2 more for its
    // empty line. For side 10 that is 100 * 44 + 190 + 20 = 4610, and the remaining 254 bytes are
    // the texts around the cells.
    const std::pair<const char*, std::size_t> cases[] = {
        {"10", 4864}, {"37", 64930}, {"38", 68532}, {"100", 479346}};
    for (const auto& [side, size] : cases) {
        EXPECT_EQ(BuildMapFile(SizedFields(side, side), grid->g).size(), size) << side;
    }
}

TEST(MapWriter, DescriptionLines) {
    auto grid = NewGrid();
    // Each line is closed by its own CR LF, so no lines and one empty line give different files.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "<description></description>\r\n"},
        {{"A"}, "<description>A\r\n</description>\r\n"},
        {{"A", "B"}, "<description>A\r\nB\r\n</description>\r\n"},
        {{"", "x<&>"}, "<description>\r\nx<&>\r\n</description>\r\n"},
    };
    for (const auto& [lines, block] : cases) {
        MapFields f = SizedFields("1", "0");
        f.description = lines;
        EXPECT_NE(BuildMapFile(f, grid->g).find(block), std::string::npos) << block;
    }
}

TEST(MapWriter, PropertyTextsAreWrittenRaw) {
    auto grid = NewGrid();
    // With height 0 no cells are written and the width is never converted, so " 1" only has to be
    // copied.
    MapFields f = SizedFields(" 1", "0");
    f.name = "R&D <b>";
    f.speed = "1.5";
    f.author = "\x8A\x9A"; // Š š
    f.min = "";
    const std::string file = BuildMapFile(f, grid->g);
    for (const char* piece :
         {"<name>R&D <b></name>\r\n", "<width> 1</width>\r\n", "<speed>1.5</speed>\r\n",
          "<author>\x8A\x9A</author>\r\n", "<min></min>\r\n"}) {
        EXPECT_NE(file.find(piece), std::string::npos) << piece;
    }
}

TEST(MapWriter, ArmiesOnlyWhereTheyCount) {
    auto grid = NewGrid();
    auto& g = grid->g;
    g[1][1] = {KindZed, {}, 5};
    g[1][1].unitName = "Mravenec"; // a wall drops its army
    g[2][1].unitCount = 3;         // no name
    g[3][1].unitName = "Vosa";     // no count
    g[4][1].kind = KindSk;
    g[4][1].unitName = "Chroust";
    g[4][1].unitCount = 40000; // unsigned, never negative
    g[5][1].kind = 8;          // from a file's terrain 7
    g[6][1].kind = 0;          // from a file's terrain 255
    g[6][1].unitName = "X";
    g[6][1].unitCount = 65535;
    // Ids run from 0 to 5 along the row. Kind 8 is written as 7 and kind 0 as -1, so the
    // subtraction must not wrap to 255. The last CR LF is the row's empty line.
    EXPECT_EQ(CellBlock(BuildMapFile(SizedFields("6", "1"), g)),
              CellLine(0, 3) + CellLine(1, 0) + CellLine(2, 0) +
                  CellLine(3, 2, "Chroust", "40000") + CellLine(4, 7) +
                  CellLine(5, -1, "X", "65535") + "\r\n");
}

TEST(MapWriter, SizesDriveTheCellBlock) {
    auto grid = NewGrid();
    struct Case {
        const char* width;
        const char* height;
        std::size_t cells;
        std::size_t emptyLines;
    };
    const Case cases[] = {
        {"x", "0", 0, 0},       // no rows: the width is never converted
        {"0", "3", 0, 3},       // rows without cells still end with their empty line
        {"-5", "2", 0, 2},      // a negative width gives no cells
        {"3", "-1", 0, 0},      // a negative height gives no rows
        {"150", "1", 100, 1},   // never more columns than the grid holds
        {"1", "150", 100, 100}, // nor rows
        {"$A", "0x2", 20, 2},   // the conversion's hexadecimal forms
    };
    for (const auto& c : cases) {
        const std::string block = CellBlock(BuildMapFile(SizedFields(c.width, c.height), grid->g));
        std::size_t cells = 0;
        for (auto at = block.find("<fld>"); at != std::string::npos;
             at = block.find("<fld>", at + 1)) {
            ++cells;
        }
        // An empty line at the very start has no line end before it, so the search below would
        // miss it.
        std::size_t empty = block.starts_with("\r\n") ? 1 : 0;
        // Stepping by 2 lets the second CR LF of one match begin the next. Three rows without
        // cells give three CR LF: one counted above and two here.
        for (auto at = block.find("\r\n\r\n"); at != std::string::npos;
             at = block.find("\r\n\r\n", at + 2)) {
            ++empty;
        }
        EXPECT_EQ(cells, c.cells) << c.width << " x " << c.height;
        EXPECT_EQ(empty, c.emptyLines) << c.width << " x " << c.height;
    }
}

TEST(MapWriter, IdsUseTheWidthAsGivenBeyondTheGrid) {
    auto grid = NewGrid();
    const std::string block = CellBlock(BuildMapFile(SizedFields("150", "2"), grid->g));
    EXPECT_TRUE(block.starts_with(CellLine(0, 0)));
    // Row 1 stops at column 100, id 99, and row 2 starts at 150: ids 100 to 149 belong to columns
    // the grid does not hold. The last id is 150 + 99 = 249.
    EXPECT_NE(block.find("\r\n" + CellLine(99, 0) + "\r\n" + CellLine(150, 0)), std::string::npos);
    EXPECT_TRUE(block.ends_with(CellLine(249, 0) + "\r\n"));
}

TEST(MapWriter, SizeTextsThatAreNoIntegersFailBeforeAnyByte) {
    auto grid = NewGrid();
    struct Case {
        const char* width;
        const char* height;
        const char* rejected;
    };
    // Rows with a bad width need a height above 0, since without rows the width is not converted.
    // 2147483648 is one more than a signed 32-bit integer can hold.
    const Case cases[] = {{"10", "1.5", "1.5"},
                          {"abc", "1", "abc"},
                          {"10", "", ""},
                          {"2147483648", "3", "2147483648"}};
    for (const auto& c : cases) {
        try {
            BuildMapFile(SizedFields(c.width, c.height), grid->g);
            ADD_FAILURE() << c.width << " x " << c.height << " was accepted";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(c.rejected) + "' is not a valid integer value");
        }
    }
}
