/*
 * Feeds byte strings to ApplyMapBytes and checks what it leaves in the MapFields and the Grid
 * passed to it. One table runs through the tag, value and cell rules, each entry with its own
 * check. Further tests cover texts that fail to convert and what stays applied after such a
 * failure. The last test sends random maps through BuildMapFile and back, then saves again and
 * expects the same bytes.
 */
#include "map_test_util.h"

#include "model/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace kv;
using kvtest::NewGrid;
using kvtest::SizedFields;

namespace {

using Lines = std::vector<std::string>;

// Fields as a window holds them before a read: every text set, so that a test
// sees which ones the read replaced.
MapFields FieldsBefore() {
    MapFields f;
    f.name = "old name";
    f.author = "old author";
    f.description = {"old line"};
    return f;
}

// One read: the label that SCOPED_TRACE prints on a failure, the input, and a check that sees the
// grid and fields after the read.
struct ReadCase {
    const char* what;
    std::string bytes;
    std::function<void(const Grid&, const MapFields&)> check;
};

// Compares a whole cell. The defaults stand for no army, so ExpectCell(g, x, y, KindNorm) says
// that the cell is as a cleared grid leaves it.
void ExpectCell(const Grid& g, int x, int y, int kind, const char* name = "", int count = 0) {
    EXPECT_EQ(g[x][y].kind, kind) << x << "," << y;
    EXPECT_EQ(g[x][y].unitName.view(), name) << x << "," << y;
    EXPECT_EQ(g[x][y].unitCount, count) << x << "," << y;
}

} // namespace

TEST(MapReader, EdgeCases) {
    const ReadCase cases[] = {
        {"absent tags keep their texts; the description is emptied", "<world><name>N</name>",
         [](const Grid&, const MapFields& f) {
             EXPECT_EQ(f.name, "N");
             EXPECT_EQ(f.author, "old author");
             // FieldsBefore sets no width, so this is the default of MapFields, kept because the
             // input has no width tag.
             EXPECT_EQ(f.width, "10");
             EXPECT_EQ(f.description, Lines{});
         }},
        {"description: the final CR LF ends the last line", kvtest::DataFile("descriptions.XML"),
         [](const Grid&, const MapFields& f) {
             // The last "" is a real empty line of the text. The CR LF that closes it adds no
             // further entry.
             EXPECT_EQ(f.description, (Lines{"A", "B", "", "C", ""}));
         }},
        {"description without a final CR LF, lone CR and LF stay inside",
         "<description>A\nB\rC</description>",
         [](const Grid&, const MapFields& f) { EXPECT_EQ(f.description, Lines{"A\nB\rC"}); }},
        {"values are raw: '>' and entities stay, nothing is trimmed",
         "<name> a>b &amp; </name><speed>1.5</speed>",
         [](const Grid&, const MapFields& f) {
             EXPECT_EQ(f.name, " a>b &amp; ");
             EXPECT_EQ(f.speed, "1.5");
         }},
        {"a '<' ends a value and starts a tag; a '<' inside a tag starts it afresh",
         "junk<name>a<author>b</author><na<max>9</max>",
         [](const Grid&, const MapFields& f) {
             // No closing tag is needed: the '<' of <author> already ends the name. In "<na<max>"
             // the second '<' drops the begun "na", so the tag read is max.
             EXPECT_EQ(f.name, "a");
             EXPECT_EQ(f.author, "b");
             EXPECT_EQ(f.max, "9");
         }},
        {"tags are exact and case-sensitive", "<Name>x</Name><name >y</name ><min a=1>z</min>",
         [](const Grid&, const MapFields& f) {
             // <Name> differs in case, <name > by a space and <min a=1> by an attribute, so none
             // of them matches and the old values stay.
             EXPECT_EQ(f.name, "old name");
             EXPECT_EQ(f.min, "0");
         }},
        {"a value no '<' follows is not applied", "<name>a</name><author>unfinished",
         [](const Grid&, const MapFields& f) {
             EXPECT_EQ(f.name, "a");
             EXPECT_EQ(f.author, "old author");
         }},
        {"cells: kind, army, names cut to 10, counts keep low 16 bits",
         "<width>10</width><id>12</id><t>1</t><u>Chroustkovec</u><c>-1</c>"
         "<id>99</id><t>3</t><u>Vosa</u><c>65536</c><id>0</id><t>2</t><c>$1F</c>",
         [](const Grid& g, const MapFields&) {
             // With width 10, id 12 is x = 12 % 10 + 1 = 3, y = 12 / 10 + 1 = 2. The kind stored
             // is the file's terrain plus one. A count of -1 keeps its low 16 bits, 65535, and
             // 65536 becomes 0 in the cell below.
             ExpectCell(g, 3, 2, KindBaz, "Chroustkov", 65535);
             ExpectCell(g, 10, 10, KindZed, "Vosa", 0);
             ExpectCell(g, 1, 1, KindSk, "", 31);
             ExpectCell(g, 2, 1, KindNorm);
         }},
        {"an empty u empties the name, an empty c leaves the count",
         "<width>5</width><id>3</id><u>Mol</u><c>7</c><id>3</id><u></u><c></c>",
         [](const Grid& g, const MapFields&) { ExpectCell(g, 4, 1, KindNorm, "", 7); }},
        {"t, u, c before any id or after id -1 touch nothing and are not converted",
         "<width>10</width><t>zz</t><u>A</u><c>zz</c><id>-1</id><t>zz</t><c>zz</c>",
         [](const Grid& g, const MapFields&) { ExpectCell(g, 1, 1, KindNorm); }},
        {"terrain outside 0..3 keeps its low 8 bits",
         "<width>10</width><id>0</id><t>7</t><id>1</id><t>255</t><id>2</id><t>-2</t>",
         [](const Grid& g, const MapFields&) {
             // The kind is terrain plus one, cut to 8 bits: 7 gives 8, 255 gives 256 and so 0, -2
             // gives -1 and so 255.
             EXPECT_EQ(g[1][1].kind, 8);
             EXPECT_EQ(g[2][1].kind, 0);
             EXPECT_EQ(g[3][1].kind, 255);
         }},
        {"pairs before any width touch nothing",
         "<id>0</id><t>2</t><u>A</u><c>1</c><width>10</width>",
         [](const Grid& g, const MapFields&) { ExpectCell(g, 1, 1, KindNorm); }},
        {"a width of 0 touches nothing", "<width>0</width><id>5</id><t>2</t><u>A</u><c>1</c>",
         [](const Grid& g, const MapFields& f) {
             EXPECT_EQ(f.width, "0");
             ExpectCell(g, 1, 1, KindNorm);
         }},
        {"ids past row 100 touch nothing",
         "<width>10</width><id>1000</id><t>2</t><u>A</u><c>1</c><id>65534</id><t>2</t>",
         [](const Grid& g, const MapFields&) {
             // Id 1000 is the first cell of row 101 at width 10. The last id inside the grid is
             // 999, cell 10,100, which must stay untouched too.
             ExpectCell(g, 1, 1, KindNorm);
             ExpectCell(g, 10, 100, KindNorm);
         }},
        {"a width above 100: ids inside the grid apply, others touch nothing",
         "<width>150</width><id>99</id><t>1</t><id>100</id><t>2</t><id>150</id><t>3</t>"
         "<id>14949</id><t>2</t>",
         [](const Grid& g, const MapFields& f) {
             EXPECT_EQ(f.width, "150");
             // At width 150 a row takes 150 ids but the grid holds only 100 columns. Id 99 is
             // column 100 of row 1, id 100 would be column 101 and is skipped, id 150 starts row
             // 2, and 14949 = 99 * 150 + 99 is cell 100,100.
             ExpectCell(g, 100, 1, KindBaz);
             ExpectCell(g, 1, 2, KindZed);
             ExpectCell(g, 100, 100, KindSk);
             EXPECT_EQ(g[0][2].kind, 0); // nothing beyond the grid's columns
         }},
        {"the width's low 16 bits name the cells", "<width>65546</width><id>12</id><t>2</t>",
         [](const Grid& g, const MapFields& f) {
             EXPECT_EQ(f.width, "65546");
             // 65546 - 65536 = 10, so id 12 lands where it does at width 10, while the field keeps
             // the text as read.
             ExpectCell(g, 3, 2, KindSk);
         }},
    };
    // The cases can share a grid because each read clears it. No case names cell 7,7, so the wall
    // put there before a read can vanish only through that clearing.
    auto grid = NewGrid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grid->g[7][7] = {KindZed, {}, 9}; // a read clears what was there
        MapFields f = FieldsBefore();
        ApplyMapBytes(c.bytes, grid->g, f);
        c.check(grid->g, f);
        ExpectCell(grid->g, 7, 7, KindNorm);
    }
}

// Out-of-grid pairs are skipped only after the conversion the editor always
// makes, so a bad value still stops the read there.
TEST(MapReader, ConversionFailsWhereTheEditorConverts) {
    // Each pair is the input and the text the error must quote. The first three name cells that
    // cannot be stored: width 0, row 501, no width at all. Only a missing id or id -1 skips the
    // conversion, as the table above shows. A blank id fails, although an empty count is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"<width>0</width><id>1</id><t>zz</t>", "zz"},
        {"<width>10</width><id>5000</id><c>1.5</c>", "1.5"},
        {"<id>0</id><t>x</t>", "x"},
        {"<width>10</width><id> </id>", " "},
        {"<width>abc</width>", "abc"},
    };
    auto grid = NewGrid();
    for (const auto& [bytes, bad] : cases) {
        MapFields f;
        try {
            ApplyMapBytes(bytes, grid->g, f);
            ADD_FAILURE() << bytes;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid integer value") << bytes;
        }
    }
}

TEST(MapReader, AFailedConversionKeepsWhatWasApplied) {
    auto grid = NewGrid();
    MapFields f = FieldsBefore();
    // The read stops at <t>x</t>. Cell 1,1 is complete by then and cell 2,1 has its name but not
    // its terrain; the later <t>3</t> and the author must have no effect.
    const std::string bytes = "<name>N</name><width>5</width><description>D\r\n</description>"
                              "<id>0</id><t>2</t><id>1</id><u>Mol</u><t>x</t><t>3</t>"
                              "<author>A</author>";
    EXPECT_THROW(ApplyMapBytes(bytes, grid->g, f), ConvertError);
    EXPECT_EQ(f.name, "N");
    EXPECT_EQ(f.width, "5");
    EXPECT_EQ(f.description, Lines{"D"});
    EXPECT_EQ(f.author, "old author");
    ExpectCell(grid->g, 1, 1, KindSk);
    ExpectCell(grid->g, 2, 1, KindNorm, "Mol");

    // The failing width is already in the field.
    EXPECT_THROW(ApplyMapBytes("<width>7x</width>", grid->g, f), ConvertError);
    EXPECT_EQ(f.width, "7x");
}

TEST(MapReader, RoundTripRestoresEverythingTheWriterWrote) {
    // A fixed seed gives the same maps on every run, so a failure can be repeated.
    std::mt19937 rng(4);
    // A part of the grid, the full grid, a single cell, and a size beyond the grid on both sides.
    const std::pair<const char*, const char*> sizes[] = {
        {"37", "23"}, {"100", "100"}, {"1", "1"}, {"150", "120"}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::string(width) + " x " + height);
        auto grid = NewGrid();
        MapFields f = SizedFields(width, height);
        f.name = "M\x9A & >";
        f.speed = "1.5";
        f.limit = "";
        f.author = "\x8A\xE8";
        f.min = "-3";
        // Only the sizes must be integers; this text has to come back as it is.
        f.max = "x";
        // Empty lines at both ends would show a reader or writer that drops or adds one there.
        f.description = {"", "first", "", "&amp; > ", ""};
        const char* names[] = {"", "A", "Beru\x9Aka", "Chroustkov"};
        for (int x = 1; x <= 100; ++x) {
            for (int y = 1; y <= 100; ++y) {
                MapCell& c = grid->g[x][y];
                // About one cell in six gets any byte as its kind, including 0 and values above
                // the four named kinds; the others get 1 to 4.
                c.setKind(rng() % 6 == 0 ? rng() % 256 : 1 + rng() % 4);
                c.unitName = names[rng() % 4];
                c.setCount(rng() % 3 == 0 ? 0 : rng() % 65536);
            }
        }
        const std::string file = BuildMapFile(f, grid->g);

        auto back = NewGrid();
        MapFields read = FieldsBefore();
        ApplyMapBytes(file, back->g, read);
        EXPECT_EQ(read.name, f.name);
        EXPECT_EQ(read.width, f.width);
        EXPECT_EQ(read.height, f.height);
        EXPECT_EQ(read.speed, f.speed);
        EXPECT_EQ(read.limit, f.limit);
        EXPECT_EQ(read.author, f.author);
        EXPECT_EQ(read.min, f.min);
        EXPECT_EQ(read.max, f.max);
        EXPECT_EQ(read.description, f.description);

        // The file holds at most 100 columns and rows, even for the 150 x 120 map.
        const int w = std::min(std::stoi(width), 100);
        const int h = std::min(std::stoi(height), 100);
        for (int x = 1; x <= 100; ++x) {
            for (int y = 1; y <= 100; ++y) {
                const MapCell& c = grid->g[x][y];
                const MapCell& r = back->g[x][y];
                // These cells were filled in the source grid but not written, so they come back as
                // the read's clearing left them.
                if (x > w || y > h) {
                    ASSERT_EQ(r.kind, KindNorm);
                    ASSERT_TRUE(r.unitName.empty());
                    continue;
                }
                // The writer keeps an army only if it has a name and a count and does not stand on
                // a wall. Otherwise both parts are dropped, so a name without a count comes back
                // empty.
                const bool army = c.kind != KindZed && !c.unitName.empty() && c.unitCount != 0;
                ASSERT_EQ(r.kind, c.kind) << x << "," << y;
                ASSERT_EQ(r.unitName.view(), army ? c.unitName.view() : "") << x << "," << y;
                ASSERT_EQ(r.unitCount, army ? c.unitCount : 0) << x << "," << y;
            }
        }
        // Saving what was opened gives the same bytes: nothing grows.
        EXPECT_EQ(BuildMapFile(read, back->g), file);
    }
}
