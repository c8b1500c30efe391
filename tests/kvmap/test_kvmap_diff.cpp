// kvmap diff run as a user and as git run it: pairs of map files and the
// exact lines and status they give.
#include "kvmap_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvmaptest::Arrow;
using kvmaptest::Outcome;
using kvmaptest::Q;

// The parts of a small map file that the cases change; the rest is fixed.
struct MapText {
    // The texts go into the file as raw Windows-1250 bytes and come out of kvmap as UTF-8, so a
    // case that sets the byte E8 here expects C4 8D in its output.
    std::string name = "Pole";
    std::string width = "3";
    // Kept as text, not a number, so that a case can give a value that is no integer ("dva") or is
    // written another way ("$3" for the width).
    std::string height = "2";
    // Each line ends in CR LF, so this is two lines, numbered from 1 in the output, and no third
    // empty one is reported.
    std::string description = "jedna\r\ndva\r\n";
    // Width 3: id 1 is the cell (2, 1), "B : 0"; id 4 is (2, 2), "B : 1".
    std::string cells = "<id>1</id><t>1</t><id>4</id><u>Vosa</u><c>5</c>";
};

// Nothing is escaped on the way in: control characters and markup in `m` land in the file as they
// are. `Bytes({})` gives the default map that the cases are compared against.
std::string Bytes(const MapText& m) {
    return "<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n<world>\r\n<name>" + m.name +
           "</name>\r\n<width>" + m.width + "</width>\r\n<height>" + m.height +
           "</height>\r\n<speed>3</speed>\r\n<limit>4</limit>\r\n<description>" + m.description +
           "</description>\r\n<author>Jan</author>\r\n<min>0</min>\r\n<max>100</max>\r\n" +
           m.cells + "\r\n</world>\r\n";
}

// `b` is written with designated initializers, so a field that a case leaves out keeps its default
// and yields no difference. `cells` is one string, though: a case that changes one cell has to
// repeat the others, or they count as changed too.
struct Case {
    const char* what;
    MapText b; // against the default MapText as the first map
    std::string expected;
};

// A case is named by what it shows, in test names too: its raw bytes would
// name it by its pointers, which change between the listing and the run.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// An id counts cells from 0 row by row, id = (y - 1) * width + (x - 1), and a label is the
// column's letter with y - 1. With width 3, id 5 is x = 3, y = 2, hence "C : 1"; with height 3, id
// 7 is x = 2, y = 3, hence "B : 2". Property lines are expected ahead of terrain lines and those
// ahead of army lines; rectangles follow their top left cells row by row, as the case with height
// "dva" shows: A : 0, B : 0, C : 0, then B : 1.
const Case Cases[] = {
    {"equal", {}, ""},
    {"equal as opened though the bytes differ",
     {.cells = "<id>0</id><t>0</t><u></u><c></c><id>1</id><t>1</t><id>4</id><u>Vosa</u><c>5</c>"},
     ""},
    {"property", {.name = "Louka"}, "name: \"Pole\"" + Arrow + "\"Louka\"\n"},
    {"property texts escaped and in UTF-8",
     {.name = "Pol\xE8\x01\\"},
     "name: \"Pole\"" + Arrow + "\"Pol\xC4\x8D\\x01\\\\\"\n"},
    {"description line changed",
     {.description = "jedna\r\nDVA\r\n"},
     "description line 2: \"dva\"" + Arrow + "\"DVA\"\n"},
    {"description line added",
     {.description = "jedna\r\ndva\r\nt\xF8i\r\n"},
     "description line 3 added: \"t\xC5\x99i\"\n"},
    {"description line removed",
     {.description = "dva\r\n"},
     "description line 1 removed: \"jedna\"\n"},
    {"description lines changed, then one added",
     {.description = "nula\r\njedna\r\nDVA\r\nt\xF8i\r\n"},
     "description line 1 added: \"nula\"\n"
     "description line 2: \"dva\"" +
         Arrow + "\"DVA\"\n" + "description line 4 added: \"t\xC5\x99i\"\n"},
    {"terrain",
     {.cells = "<id>1</id><t>2</t><id>4</id><u>Vosa</u><c>5</c><id>5</id><t>3</t>"},
     "B : 0 baz" + Arrow + "sk\n" + "C : 1 norm" + Arrow + "zed\n"},
    {"terrain of no kind's name",
     {.cells = "<id>1</id><t>7</t><id>4</id><u>Vosa</u><c>5</c>"},
     "B : 0 baz" + Arrow + "8\n"},
    {"army removed",
     {.cells = "<id>1</id><t>1</t>"},
     "army at B : 1: 5 x Vosa" + Arrow + "bez arm\xC3\xA1" + "dy\n"},
    {"army added",
     {.cells = "<id>1</id><t>1</t><id>4</id><u>Vosa</u><c>5</c><id>5</id><u>Mravenec</u><c>12</c>"},
     "army at C : 1: bez arm\xC3\xA1"
     "dy" +
         Arrow + "12 x Mravenec\n"},
    {"army changed",
     {.cells = "<id>1</id><t>1</t><id>4</id><u>Vosa</u><c>6</c>"},
     "army at B : 1: 5 x Vosa" + Arrow + "6 x Vosa\n"},
    {"army count without a name",
     {.cells = "<id>1</id><t>1</t><id>4</id><c>5</c>"},
     "army at B : 1: 5 x Vosa" + Arrow +
         "bez arm\xC3\xA1"
         "dy (5)\n"},
    {"narrower: cells outside",
     {.width = "2", .cells = "<id>1</id><t>1</t>"},
     "width: \"3\"" + Arrow + "\"2\"\n" + "C : 0 \xE2\x80\xA6 C : 1 (1 \xC3\x97 2) norm" + Arrow +
         "outside the map\n" + "army at B : 1: 5 x Vosa" + Arrow +
         "bez arm\xC3\xA1"
         "dy\n"},
    {"taller: cells outside, with an army",
     {.height = "3",
      .cells = "<id>1</id><t>1</t><id>4</id><u>Vosa</u><c>5</c><id>7</id><u>Vosa</u><c>2</c>"},
     "height: \"2\"" + Arrow + "\"3\"\n" +
         "A : 2 \xE2\x80\xA6 C : 2 (3 \xC3\x97 1) outside the map" + Arrow + "norm\n" +
         "army at B : 2: outside the map" + Arrow + "2 x Vosa\n"},
    {"height no integer: no cells",
     {.height = "dva"},
     "height: \"2\"" + Arrow + "\"dva\"\n" + "A : 0 \xE2\x80\xA6 A : 1 (1 \xC3\x97 2) norm" +
         Arrow + "outside the map\n" + "B : 0 baz" + Arrow + "outside the map\n" +
         "C : 0 \xE2\x80\xA6 C : 1 (1 \xC3\x97 2) norm" + Arrow + "outside the map\n" +
         "B : 1 norm" + Arrow + "outside the map\n" + "army at B : 1: 5 x Vosa" + Arrow +
         "outside the map\n"},
    {"width in hexadecimal: the same cells", {.width = "$3"}, "width: \"3\"" + Arrow + "\"$3\"\n"},
};

// gtest builds a new fixture object for each parameter, so each pair is written through its own
// `dir_`, and the fixed names a.XML and b.XML can be used for them all.
class KvmapDiffTest : public ::testing::TestWithParam<Case> {
protected:
    // Returns the full path, since the tests hand it to kvmap on a command line.
    std::string Write(const std::string& name, const std::string& bytes) const {
        kvtest::Spit(dir_ / name, bytes);
        return dir_ / name;
    }
    kvtest::TempDir dir_;
};

// Stdout only: the differences never go to stderr.
Outcome Stdout(const std::string& args) {
    // `args` is pasted into shell text as it stands, so callers pass paths through Q and put their
    // own quotes round words with spaces. kvmap is the last command in the subshell, so the status
    // that comes back is its own.
    return kvmaptest::Shell("( \"$K\" " + args + " 2>/dev/null )");
}

TEST_P(KvmapDiffTest, PrintsTheExactLinesAndStatus) {
    const Case& c = GetParam();
    const std::string a = Write("a.XML", Bytes({}));
    const std::string b = Write("b.XML", Bytes(c.b));
    const Outcome run = Stdout("diff " + Q(a) + " " + Q(b));
    EXPECT_EQ(run.out, c.expected) << c.what;
    // As with the usual diff tools, 0 means equal and 1 means different, so an empty `expected`
    // fixes the status as well.
    EXPECT_EQ(run.status, c.expected.empty() ? 0 : 1) << c.what;

    // git's seven arguments: the same lines under a header, and 0 either way.
    const Outcome git = Stdout("diff maps/m.XML " + Q(a) + " 1111 100644 " + Q(b) + " 2222 100644");
    // The header names the path git gave, not the two files that were read, and it is left out
    // when the maps are equal.
    EXPECT_EQ(git.out, c.expected.empty() ? "" : "diff a/maps/m.XML b/maps/m.XML\n" + c.expected)
        << c.what;
    // git takes a non-zero status from an external diff command as a failure and stops, so in this
    // form differences must not show in the status.
    EXPECT_EQ(git.status, 0) << c.what;
}

// Tests are numbered by their place in the array, so a case put in the middle shifts the numbers
// of those after it.
INSTANTIATE_TEST_SUITE_P(Pairs, KvmapDiffTest, ::testing::ValuesIn(Cases));

// The tests on this fixture build their own files and take no parameter; each one again gets its
// own `dir_`.
class KvmapDiffFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const {
        kvtest::Spit(dir_ / name, bytes);
        return dir_ / name;
    }
    kvtest::TempDir dir_;
};

TEST_F(KvmapDiffFiles, GitFormsForRenamedAddedAndDeletedFiles) {
    const std::string a = Write("a.XML", Bytes({}));
    const std::string b = Write("b.XML", Bytes({.name = "Louka"}));
    // An added or deleted side is the map opened from an empty file.
    const std::string named = Write("named.XML", "<name>X</name>");
    // git adds two arguments to the seven for a rename, the new path and a text on the similarity;
    // the header then shows both paths. For an added or deleted file it passes /dev/null with "."
    // as hash and mode. The file opposite /dev/null holds nothing but a name, so the name is the
    // one line expected.
    const struct {
        std::string args;
        std::string expected;
    } cases[] = {
        {"old.XML " + Q(a) + " 1 100644 " + Q(b) + " 2 100644 new.XML 'similarity index 90%'",
         "diff a/old.XML b/new.XML\nname: \"Pole\"" + Arrow + "\"Louka\"\n"},
        {"m.XML /dev/null . . " + Q(named) + " 2 100644",
         "diff a/m.XML b/m.XML\nname: \"\"" + Arrow + "\"X\"\n"},
        {"m.XML " + Q(named) + " 2 100644 /dev/null . .",
         "diff a/m.XML b/m.XML\nname: \"X\"" + Arrow + "\"\"\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = Stdout("diff " + c.args);
        EXPECT_EQ(run.out, c.expected) << c.args;
        EXPECT_EQ(run.status, 0) << c.args;
    }
}

TEST_F(KvmapDiffFiles, UnreadableFileFailsOnStderr) {
    const std::string a = Write("a.XML", Bytes({}));
    // A width that is no integer stops the map from opening, unlike the height "dva" among the
    // pairs above, which is compared as text and leaves the map without cells.
    const std::string bad = Write("bad.XML", "<width>tri</width>");
    const std::string missing = dir_ / "missing.XML";
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {Q(a) + " " + Q(missing), "kvmap: " + missing + ": File not found\n"},
        {Q(missing) + " " + Q(a), "kvmap: " + missing + ": File not found\n"},
        {Q(a) + " " + Q(bad), "kvmap: " + bad + ": 'tri' is not a valid integer value\n"},
        {"m.XML " + Q(a) + " 1 100644 " + Q(missing) + " 2 100644",
         "kvmap: " + missing + ": File not found\n"},
    };
    for (const auto& c : cases) {
        // Stderr alone.
        const Outcome run = kvmaptest::Shell("( \"$K\" diff " + c.args + " 2>&1 >/dev/null )");
        // `2>&1` stands before `>/dev/null`, so stderr goes to the captured stream and stdout
        // alone is dropped. In the opposite order both would be discarded and `out` would be
        // empty.
        EXPECT_EQ(run.out, c.message) << c.args;
        // The git form in the last case fails as well: its constant 0 is for differences, not for
        // a side that cannot be read.
        EXPECT_EQ(run.status, 1) << c.args;
    }
}

TEST_F(KvmapDiffFiles, BadUsage) {
    const std::string a = Write("a.XML", Bytes({}));
    // No path, one path and three paths match neither the two-path form nor git's; the last two
    // hold an unknown option. Each text that is not empty starts with a space because it is joined
    // directly to "diff".
    const std::string cases[] = {"", " " + Q(a), " " + Q(a) + " " + Q(a) + " " + Q(a),
                                 " -x " + Q(a), " " + Q(a) + " --zoom"};
    for (const std::string& args : cases) {
        const Outcome run = kvmaptest::Shell("\"$K\" diff" + args);
        // A status of 2 keeps wrong usage apart from the 1 that stands for differences and for
        // unreadable files.
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << args;
    }
    const Outcome help = kvmaptest::Shell("\"$K\" diff --help");
    EXPECT_EQ(help.status, 0);
    // The help has to name the same driver in both places: git looks up the command
    // diff.kavrel.command through the attribute diff=kavrel, so a change to one name needs the
    // same change to the other.
    EXPECT_NE(help.out.find("git config diff.kavrel.command \"kvmap diff\""), std::string::npos);
    EXPECT_NE(help.out.find("*.XML diff=kavrel"), std::string::npos);
}

// Maps of 8 x 8 cells, all norm, saved by the editor's writer; each case
// changes both as it needs and names the lines the pair gives.
TEST_F(KvmapDiffFiles, NeighbouringCellsChangedAlikeShowAsRectangles) {
    const std::string Dots = " \xE2\x80\xA6 "; // " … "
    const std::string Times = " \xC3\x97 ";    // " × "
    // The literal is split because a hex escape takes in as many hex digits as follow it: in
    // "\xA1dy" the d would become part of the number.
    const std::string NoArmy = "bez arm\xC3\xA1"
                               "dy";
    using Grid = kv::Grid;
    // Both corners are included and count from 1, column first. For example, (3, 5) to (5, 7)
    // covers columns C to E and rows 4 to 6 of the output, so it reads "C : 4 … E : 6 (3 × 3)".
    const auto area = [](Grid& g, int x0, int y0, int x1, int y1, std::uint8_t kind) {
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                g[x][y].kind = kind;
            }
        }
    };
    const auto army = [](Grid& g, int x, int y, const char* name, int count) {
        g[x][y].unitName = name;
        g[x][y].setCount(count);
    };
    const struct {
        const char* what;
        std::function<void(Grid& a, Grid& b)> change;
        std::string expected;
        // The width of the second map alone. It comes last with a default, so cases that keep the
        // size can leave it out.
        std::string width = "8";
    } cases[] = {
        {"a 3 x 3 block",
         [&](Grid& a, Grid& b) {
             area(a, 3, 5, 5, 7, kv::KindZed);
             area(b, 3, 5, 5, 7, kv::KindSk);
         },
         "C : 4" + Dots + "E : 6 (3" + Times + "3) zed" + Arrow + "sk\n"},
        {"a single cell as before", [&](Grid&, Grid& b) { b[4][4].kind = kv::KindZed; },
         "D : 3 norm" + Arrow + "zed\n"},
        {"an L shape: the column, then the rest of the foot",
         [&](Grid&, Grid& b) {
             // The corner cell (1, 3) belongs to the column, so the foot's line covers just the
             // two cells that remain, B : 2 and C : 2.
             area(b, 1, 1, 1, 3, kv::KindBaz);
             area(b, 2, 3, 3, 3, kv::KindBaz);
         },
         "A : 0" + Dots + "A : 2 (1" + Times + "3) norm" + Arrow + "baz\n" + "B : 2" + Dots +
             "C : 2 (2" + Times + "1) norm" + Arrow + "baz\n"},
        {"two blocks side by side, changed differently",
         [&](Grid&, Grid& b) {
             // The blocks touch and both start as norm, but a rectangle needs the same old and the
             // same new value, so they stay two lines.
             area(b, 1, 1, 2, 2, kv::KindBaz);
             area(b, 3, 1, 4, 2, kv::KindSk);
         },
         "A : 0" + Dots + "B : 1 (2" + Times + "2) norm" + Arrow + "baz\n" + "C : 0" + Dots +
             "D : 1 (2" + Times + "2) norm" + Arrow + "sk\n"},
        {"armies: a block of the same, a neighbour of another count, a terrain first",
         [&](Grid&, Grid& b) {
             // Cell (1, 1) changes in terrain and army and appears in both groups, as terrain
             // differences are joined separately from army ones. The army at (3, 1) has the same
             // name but another count, which keeps it out of the block.
             for (int x = 1; x <= 2; ++x) {
                 for (int y = 1; y <= 2; ++y) {
                     army(b, x, y, "Vosa", 5);
                 }
             }
             army(b, 3, 1, "Vosa", 6);
             b[1][1].kind = kv::KindBaz;
         },
         "A : 0 norm" + Arrow + "baz\n" + "army at A : 0" + Dots + "B : 1 (2" + Times + "2): " +
             NoArmy + Arrow + "5 x Vosa\n" + "army at C : 0: " + NoArmy + Arrow + "6 x Vosa\n"},
        {"armies removed alike from a row",
         [&](Grid& a, Grid&) {
             for (int x = 2; x <= 7; ++x) {
                 army(a, x, 8, "Mol", 300);
             }
         },
         "army at B : 7" + Dots + "G : 7 (6" + Times + "1): 300 x Mol" + Arrow + NoArmy + "\n"},
        {"narrower: the cells outside as one rectangle", [&](Grid&, Grid&) {},
         "width: \"8\"" + Arrow + "\"6\"\n" + "G : 0" + Dots + "H : 7 (2" + Times + "8) norm" +
             Arrow + "outside the map\n",
         "6"},
    };
    for (const auto& c : cases) {
        // New maps for each case, so that changes made to the grids by one case do not reach the
        // next.
        auto a = kvmaptest::ClearedMap();
        auto b = kvmaptest::ClearedMap();
        for (auto* m : {a.get(), b.get()}) {
            m->fields.width = "8";
            m->fields.height = "8";
        }
        // Must follow the loop, which sets both widths to 8. With "6", columns 7 and 8 fall
        // outside the second map: G : 0 to H : 7, 2 × 8 cells.
        b->fields.width = c.width;
        c.change(a->grid, b->grid);
        kv::SaveMapFile(dir_ / "a.XML", a->fields, a->grid);
        kv::SaveMapFile(dir_ / "b.XML", b->fields, b->grid);
        const Outcome run = Stdout("diff " + Q(dir_ / "a.XML") + " " + Q(dir_ / "b.XML"));
        EXPECT_EQ(run.out, c.expected) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
    }
}

// The cap counts lines: a rectangle is one, however many cells it holds.
TEST_F(KvmapDiffFiles, ARectangleCountsAsOneDifference) {
    auto a = kvmaptest::ClearedMap();
    auto b = kvmaptest::ClearedMap();
    for (auto* m : {a.get(), b.get()}) {
        m->fields.width = "100";
        m->fields.height = "100";
    }
    // The whole grid: one line, its last column the status bar's byte 0xA4.
    for (int x = 1; x <= 100; ++x) {
        for (int y = 1; y <= 100; ++y) {
            b->grid[x][y].kind = kv::KindZed;
        }
    }
    kv::SaveMapFile(dir_ / "a.XML", a->fields, a->grid);
    kv::SaveMapFile(dir_ / "b.XML", b->fields, b->grid);
    const Outcome whole = Stdout("diff " + Q(dir_ / "a.XML") + " " + Q(dir_ / "b.XML"));
    // The letter of column 100 is 'A' + 99 = 65 + 99 = 164, the byte 0xA4, which Windows-1250
    // shows as the currency sign, C2 A4 in UTF-8.
    EXPECT_EQ(whole.out,
              "A : 0 \xE2\x80\xA6 \xC2\xA4 : 99 (100 \xC3\x97 100) norm" + Arrow + "zed\n");
    // A checkerboard of 20 x 20 cells: 200 single cells, 100 of them printed.
    for (int x = 1; x <= 100; ++x) {
        for (int y = 1; y <= 100; ++y) {
            // The grid still holds zed from the first half, so each cell is set anew, to norm
            // outside the pattern. Cells of one colour on a checkerboard share no edge, so none of
            // them can join into a rectangle.
            b->grid[x][y].kind = x <= 20 && y <= 20 && (x + y) % 2 == 0 ? kv::KindSk : kv::KindNorm;
        }
    }
    kv::SaveMapFile(dir_ / "b.XML", b->fields, b->grid);
    const Outcome board = Stdout("diff " + Q(dir_ / "a.XML") + " " + Q(dir_ / "b.XML"));
    EXPECT_TRUE(board.out.starts_with("A : 0 norm" + Arrow + "sk\nC : 0 norm")) << board.out;
    EXPECT_TRUE(board.out.ends_with("\n... and 100 more differences\n")) << board.out;
    // 100 printed differences and the closing line with the count of the rest.
    EXPECT_EQ(std::count(board.out.begin(), board.out.end(), '\n'), 101);
}

// Descriptions of many lines: the output ends after 100 differences with a
// count of the rest, and a large pair that differs in few places is aligned,
// not paired by position.
TEST_F(KvmapDiffFiles, LargeAndHostilePairsStayBounded) {
    const auto lines = [](const std::vector<std::string>& text) {
        std::string bytes;
        for (const auto& line : text) {
            bytes += line + "\r\n";
        }
        return bytes;
    };
    std::vector<std::string> numbered;
    std::vector<std::string> others;
    for (int i = 0; i < 200'000; ++i) {
        numbered.push_back("line " + std::to_string(i));
        others.push_back("other " + std::to_string(i));
    }
    std::vector<std::string> edited = numbered;
    edited[1000] = "changed";
    edited.insert(edited.begin() + 150'000, "new");
    edited.erase(edited.begin() + 50'000);
    const std::string a = Write("a.XML", Bytes({.description = lines(numbered)}));
    const std::string b = Write("b.XML", Bytes({.description = lines(edited)}));
    const std::string c = Write("c.XML", Bytes({.description = lines(others)}));
    // Paired by position, the lines between the removal and the insertion would all be off by one
    // and give about 100,000 differences in place of three.
    const Outcome aligned = Stdout("diff " + Q(a) + " " + Q(b));
    EXPECT_EQ(aligned.out, "description line 1001: \"line 1000\"" + Arrow + "\"changed\"\n" +
                               "description line 50001 removed: \"line 50000\"\n" +
                               "description line 150000 added: \"new\"\n");
    EXPECT_EQ(aligned.status, 1);

    // Every line differs: far past what the alignment looks for, the lines
    // pair by position, and only the first 100 are printed.
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected += "description line " + std::to_string(i + 1) + ": \"line " + std::to_string(i) +
                    "\"" + Arrow + "\"other " + std::to_string(i) + "\"\n";
    }
    const Outcome all = Stdout("diff " + Q(a) + " " + Q(c));
    // 200,000 differing lines less the 100 printed leave 199,900.
    EXPECT_EQ(all.out, expected + "... and 199900 more differences\n");
    EXPECT_EQ(all.status, 1);
    const Outcome git = Stdout("diff m.XML " + Q(a) + " 1 100644 " + Q(c) + " 2 100644");
    // The header does not count towards the cap: the same 100 lines and the same rest follow it.
    EXPECT_EQ(git.out, "diff a/m.XML b/m.XML\n" + expected + "... and 199900 more differences\n");
    EXPECT_EQ(git.status, 0);

    // One more than the printed ones: the count is singular.
    std::vector<std::string> few(numbered.begin(), numbered.begin() + 101);
    const std::string d = Write("d.XML", Bytes({.description = lines(few)}));
    const std::string f = Write("f.XML", Bytes({.description = ""}));
    const Outcome one = Stdout("diff " + Q(d) + " " + Q(f));
    EXPECT_TRUE(one.out.ends_with("\"line 99\"\n... and 1 more difference\n")) << one.out;
}

} // namespace
