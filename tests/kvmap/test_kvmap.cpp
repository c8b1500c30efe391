// Runs the built kvmap as a user would and compares what it does with the
// library it is built on.
#include "Vypocet.h"
#include "kvmap_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"
#include "view/Renderer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using kvmaptest::Outcome;

// `prefix` goes before the program in the shell command (limits, a timeout).
Outcome Kvmap(const std::string& args, const std::string& prefix = "") {
    return kvmaptest::Shell(prefix + "\"$K\" " + args);
}

using kvmaptest::Map;

class KvmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_ = kvmaptest::ClearedMap();
        // Every terrain, with and without an army, and a kind no picture draws.
        for (int x = 1; x <= 10; ++x) {
            for (int y = 1; y <= 10; ++y) {
                kv::MapCell& c = map_->grid[x][y];
                c.setKind(1 + (x + y) % 4);
                if ((x * y) % 3 == 0) {
                    c.unitName = "Vosa";
                    c.setCount(x * y);
                }
            }
        }
    }

    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        kvtest::Spit(Path(name), bytes);
        return Path(name);
    }

    kvtest::TempDir dir_;
    std::unique_ptr<Map> map_;
};

} // namespace

TEST_F(KvmapTest, RenderMatchesTheRenderersPixels) {
    map_->grid[5][5].kind = 9;
    const std::string file = Path("map.XML");
    kv::SaveMapFile(file, map_->fields, map_->grid);
    for (int cs : {20, 7, 31, 40}) { // 310 and 400 pixels: several strips
        const std::string png = Path("map" + std::to_string(cs) + ".png");
        const Outcome run =
            Kvmap("render '" + file + "' -o '" + png + "' --zoom " + std::to_string(cs));
        ASSERT_EQ(run.status, 0) << run.out;

        // What the editor would show after opening the file: it started with
        // 10 x 10 cells of grass drawn at 20, the zoom redrew them at cs, then
        // the map was drawn over them; the cell of kind 9 shows that grass.
        auto opened = std::make_unique<Map>();
        kv::LoadMapFile(file, opened->grid, opened->fields);
        auto grass = std::make_unique<Map>();
        kv::ClearMap(grass->grid);
        QImage expected = kv::MakeSurface(10 * cs, 10 * cs);
        kv::MapRenderer renderer(expected);
        const kv::MapSize tenByTen = *kv::MapSizeFromTexts("10", "10");
        renderer.RedrawMap(grass->grid, tenByTen, 20);
        renderer.RedrawMap(grass->grid, tenByTen, static_cast<std::uint16_t>(cs));
        ASSERT_EQ(renderer.RedrawMap(opened->grid, tenByTen, static_cast<std::uint16_t>(cs)),
                  QSize(10 * cs, 10 * cs));

        const QImage image(QString::fromStdString(png));
        EXPECT_FALSE(image.hasAlphaChannel());
        EXPECT_EQ(image.format(), QImage::Format_Indexed8) << "cell size " << cs; // a palette
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected) << "cell size " << cs;
    }
}

TEST_F(KvmapTest, RenderRefusesWhatItCannotDraw) {
    const std::pair<std::string, std::string> cases[] = {
        {"<width>3</width><height>abc</height><x>", "height \"abc\" is no positive integer"},
        {"<width>-2</width><height>3</height><x>", "width \"-2\" is no positive integer"},
        {"<width>1.5</width><x>", "'1.5' is not a valid integer value"},
    };
    for (const auto& [bytes, message] : cases) {
        const Outcome run =
            Kvmap("render '" + Write("bad.XML", bytes) + "' -o '" + Path("x.png") + "'");
        EXPECT_EQ(run.status, 1) << bytes;
        EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
    }
    const std::string big = Write("big.XML", "<width>100</width><height>1</height><x>");
    const Outcome run = Kvmap("render '" + big + "' -o '" + Path("x.png") + "' --zoom 164");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("16400 x 164 pixels"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Path("x.png")));
    EXPECT_EQ(Kvmap("render '" + big + "' -o '" + Path("x.png") + "' --zoom 163").status, 0);
}

// Many maps in one run: each into the folder under its own name, exactly as a
// run for that map alone draws it; a map that fails is named and the rest
// still drawn.
TEST_F(KvmapTest, RenderDrawsManyMapsIntoAFolder) {
    std::vector<std::string> maps;
    for (int i = 0; i < 5; ++i) {
        map_->grid[1 + i][1].kind = static_cast<std::uint8_t>(1 + (i + 2) % 4);
        maps.push_back(Path("m" + std::to_string(i) + ".XML"));
        kv::SaveMapFile(maps.back(), map_->fields, map_->grid);
    }
    std::string args = "render";
    for (const auto& m : maps) {
        args += " '" + m + "'";
    }
    const Outcome run =
        Kvmap(args + " '" + Path("gone.XML") + "' -o '" + Path("thumbs/sub") + "/' --zoom 7");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("gone.XML: File not found"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Path("thumbs/sub/gone.png")));
    for (int i = 0; i < 5; ++i) {
        const std::string single = Path("single.png");
        ASSERT_EQ(Kvmap("render '" + maps[i] + "' -o '" + single + "' --zoom 7").status, 0);
        EXPECT_EQ(kvtest::Slurp(Path("thumbs/sub/m" + std::to_string(i) + ".png")),
                  kvtest::Slurp(single))
            << i;
    }
    // One map into a folder that exists, named without the slash.
    EXPECT_EQ(Kvmap("render '" + maps[0] + "' -o '" + Path("thumbs") + "'").status, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("thumbs/m0.png")));

    // Two maps of one name would overwrite each other: refused before any drawing.
    std::filesystem::create_directory(Path("other"));
    const std::string twin = Path("other/m0.XML");
    std::filesystem::copy_file(maps[1], twin);
    const Outcome twins = Kvmap("render '" + maps[0] + "' '" + twin + "' -o '" + Path("t2/") + "'");
    EXPECT_EQ(twins.status, 2);
    EXPECT_NE(twins.out.find("would both be drawn into m0.png"), std::string::npos) << twins.out;
    EXPECT_FALSE(std::filesystem::exists(Path("t2")));
}

// Image names are the maps' own bytes, whatever their encoding.
TEST_F(KvmapTest, RenderManyKeepsTheBytesOfEachName) {
    const std::string odd = Path("mapa \xE9\xFF.XML"); // Latin-1 bytes, no UTF-8
    kv::SaveMapFile(odd, map_->fields, map_->grid);
    const std::string plain = Path("plain.XML");
    kv::SaveMapFile(plain, map_->fields, map_->grid);
    const Outcome run = Kvmap("render '" + odd + "' '" + plain + "' -o '" + Path("out/") + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(std::filesystem::exists(Path("out/mapa \xE9\xFF.png")));
    EXPECT_EQ(kvtest::Slurp(Path("out/mapa \xE9\xFF.png")), kvtest::Slurp(Path("out/plain.png")));
    EXPECT_EQ(kvtest::Entries(Path("out")), 2u);
}

// A link planted where an image goes, leading to one of the maps drawn: the
// map stays as it was, the failure is named, and the other maps are drawn.
TEST_F(KvmapTest, RenderManyNeverReplacesAMapItDraws) {
    const std::string a = Path("a.XML");
    const std::string b = Path("b.XML");
    kv::SaveMapFile(a, map_->fields, map_->grid);
    map_->fields.name = "Druh\xE1";
    kv::SaveMapFile(b, map_->fields, map_->grid);
    const std::string before = kvtest::Slurp(b);
    std::filesystem::create_directory(Path("out"));
    std::filesystem::create_symlink("../b.XML", Path("out/b.png"));
    const Outcome run = Kvmap("render '" + a + "' '" + b + "' -o '" + Path("out") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("out/b.png: "), std::string::npos) << run.out;
    EXPECT_EQ(kvtest::Slurp(b), before);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("out/b.png")));
    EXPECT_TRUE(std::filesystem::exists(Path("out/a.png")));
}

TEST_F(KvmapTest, CheckPassesAWrittenMapAndFlagsABadOne) {
    const std::string good = Path("good.XML");
    kv::SaveMapFile(good, map_->fields, map_->grid);
    const Outcome pass = Kvmap("check '" + good + "'");
    EXPECT_EQ(pass.status, 0) << pass.out;
    EXPECT_EQ(pass.out, "");

    const std::string bad = Write("bad.XML", "<width>4</width><height>2</height>\r\n"
                                             "<id>1</id><t>3</t><u>Mol</u><c>2</c><Id>3</Id>\r\n"
                                             "</world>");
    const Outcome flagged = Kvmap("check '" + good + "' '" + bad + "'");
    EXPECT_EQ(flagged.status, 1);
    EXPECT_EQ(flagged.out,
              bad + ":2: cell (2, 1) has a wall with an army; the editor drops it on saving\n" +
                  bad + ":2: unknown tag <Id> is ignored\n");

    const Outcome missing = Kvmap("check '" + Path("none.XML") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("File not found"), std::string::npos) << missing.out;
}

namespace {

// A byte a terminal would act on: C0 other than the line end, DEL, or C1
// (U+0080..U+009F in the UTF-8 that kvmap prints).
std::string RawControls(const std::string& out) {
    std::string found;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        const bool c1 = b == 0xC2 && i + 1 < out.size() &&
                        static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(out[i + 1]) <= 0x9F;
        if ((b < 0x20 && b != '\n') || b == 0x7F || c1) {
            found += "byte " + std::to_string(b) + " at " + std::to_string(i) + "; ";
        }
    }
    return found;
}

} // namespace

TEST_F(KvmapTest, ControlCharactersNeverReachTheTerminal) {
    // ESC, BEL, a backslash and a byte Windows-1250 leaves undefined (a C1
    // control once decoded), in map values and in file names; 0x9A alone is
    // no UTF-8, and "\xC2\x85" is UTF-8 for a C1 control.
    const std::string name = "mapa\x1b[2J\x07\\\x9a\xC2\x85-\xC4\x8D.XML";
    const std::string shown = "mapa\\x1b[2J\\x07\\\\\\x9a\\xc2\\x85-\xC4\x8D.XML";
    const std::string file = Write(name, "<width>3</width><height>1</height><id>0</id>"
                                         "<u>\x1b[31mVosa\x07\\\x81xyz</u><c>1</c>\r\n"
                                         "<\x1b]0;x\x07></\x1b]0;x\x07>\r\n"
                                         "<width>\x1b[5m\x9b</width>");
    const std::string where = dir_ / shown;
    const Outcome checked = Kvmap("check '" + file + "'");
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out,
              where +
                  ":1: army name \"\\x1b[31mVosa\\x07\\\\\\x81xyz\" is longer than 10 "
                  "characters and is cut\n" +
                  where + ":2: unknown tag <\\x1b]0;x\\x07> is ignored\n" + where +
                  ":3: '\\x1b[5m\xE2\x80\xBA' is not a valid integer value; the editor stops "
                  "reading here\n");

    const std::string sizes =
        Write("sizes.XML", "<width>2</width><height>\x1b\x07\\\x98</height><x>");
    const std::string missing = Path("none\x1b\x9a.XML");
    const std::pair<std::string, std::string> runs[] = {
        {"render '" + sizes + "' -o '" + Path("x.png") + "'",
         "height \"\\x1b\\x07\\\\\\x98\" is no positive integer"},
        {"render '" + file + "' -o '" + Path("x.png") + "'",
         "'\\x1b[5m\xE2\x80\xBA' is not a valid integer value"},
        {"check '" + missing + "'", "none\\x1b\\x9a.XML: File not found"},
        {"normalize '" + file + "' -o '" + Path("out\x1b.XML") + "'", "\\x1b[5m"},
        {"\x1b\x9a", "unknown command \\x1b\\x9a"},
        {"check '" + file + "' -\x1b\x9a", "unknown option -\\x1b\\x9a"},
    };
    for (const auto& [args, message] : runs) {
        const Outcome run = Kvmap(args);
        EXPECT_NE(run.status, 0) << args;
        EXPECT_EQ(RawControls(run.out), "") << run.out;
        EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
    }
}

// Floods of findings: the first MaxMapFindings in file order, the rest only
// counted, every message short however long the bytes it quotes.
TEST(MapCheckLimits, FloodsKeepTheFirstFindingsAndCountTheRest) {
    constexpr std::size_t N = 1 << 20;
    std::string armies = "<width>100</width><height>100</height>\r\n";
    for (int id = 0; id < 150; ++id) { // lines 2..151: armies without a count
        armies += "<id>" + std::to_string(id) + "</id><u>Mol</u>\r\n";
    }
    for (int i = 0; i < 200; ++i) { // line 152: found before the armies are
        armies += "<q>";
    }
    armies += "</world>";
    struct Case {
        std::string bytes;
        std::size_t total;    // findings in all
        std::size_t lastLine; // line of the last one listed; 0: the map as a whole
    };
    const Case cases[] = {
        {std::string(N, '<'), N + 2, 1},         // strays, the end in a tag, no sizes
        {std::string(N, '>'), 3, 0},             // one stray of N bytes, no sizes
        {std::string(N, '\n'), 2, 0},            // blank
        {"<" + std::string(N, 'a') + ">", 3, 0}, // the end in a huge tag's value
        {"<width>" + std::string(N, '9') + "</width>", 1, 1},
        {[] {
             std::string s;
             for (std::size_t i = 0; i < N / 2; ++i) {
                 s += "\n<";
             }
             return s;
         }(),
         N / 2 + 2, 101},
        {armies, 150 + 200, 101},
    };
    for (const auto& c : cases) {
        const std::string head = c.bytes.substr(0, 20);
        std::size_t omitted = 12345;
        const auto findings = kv::CheckMapBytes(c.bytes, &omitted);
        EXPECT_EQ(findings.size(), std::min(c.total, kv::MaxMapFindings)) << head;
        EXPECT_EQ(omitted, c.total - findings.size()) << head;
        ASSERT_FALSE(findings.empty()) << head;
        EXPECT_EQ(findings.back().line, c.lastLine) << head;
        for (const auto& f : findings) {
            EXPECT_LE(f.message.size(), 200u) << head;
        }
    }
    // Findings made after the scan (the armies) still come first when they
    // lie earlier in the file.
    const auto findings = kv::CheckMapBytes(armies);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].line, i + 2);
        EXPECT_EQ(findings[i].message, "cell (" + std::to_string(i % 100 + 1) + ", " +
                                           std::to_string(i / 100 + 1) +
                                           ") has an army name without a count; the editor "
                                           "drops it on saving");
    }
}

TEST_F(KvmapTest, CheckOfTheLargestFloodStaysSmall) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
    // 64 MiB of "<", each a finding; at most 512 MiB of address space and 20 s.
    const std::string flood = Write("flood.XML", std::string(kv::MaxMapFileBytes, '<'));
    const Outcome run = Kvmap("check '" + flood + "'", "ulimit -v 524288; exec timeout 20 ");
    EXPECT_EQ(run.status, 1);
    std::string expected;
    for (std::size_t i = 0; i < kv::MaxMapFindings; ++i) {
        expected += flood + ":1: bytes in no tag are ignored: \"<\"\n";
    }
    expected += flood + ": ... and " +
                std::to_string(kv::MaxMapFileBytes + 2 - kv::MaxMapFindings) + " more findings\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(KvmapTest, NormalizeWritesWhatTheEditorWouldSave) {
    const std::string messy = kvtest::DataFile("messy.XML");
    const std::string in = KV_TEST_DATA "/messy.XML";
    const std::string out = Path("out.XML");
    const Outcome run = Kvmap("normalize '" + in + "' -o '" + out + "'");
    ASSERT_EQ(run.status, 0) << run.out;

    auto opened = std::make_unique<Map>();
    kv::ApplyMapBytes(messy, opened->grid, opened->fields);
    EXPECT_EQ(kvtest::Slurp(out), kv::BuildMapFile(opened->fields, opened->grid));
}

TEST(Kvmap, UsageHelpAndVersion) {
    const std::pair<const char*, int> cases[] = {
        {"", 2},
        {"--help", 0},
        {"--version", 0},
        {"frobnicate", 2},
        {"check", 2},
        {"render a.XML", 2},
        {"render a.XML -o x.png --zoom 0", 2},
        {"normalize a.XML", 2},
        {"check a.XML --zoom 3", 2},
    };
    for (const auto& [args, status] : cases) {
        EXPECT_EQ(Kvmap(args).status, status) << args;
    }
    EXPECT_NE(Kvmap("--help").out.find("kvmap render MAP -o IMAGE.png [--zoom N]"),
              std::string::npos);
    // Each command explains itself.
    for (const char* command : {"render", "check", "normalize", "export", "import", "diff"}) {
        const Outcome help = Kvmap(std::string(command) + " --help");
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("Usage: kvmap ") + command + " ", 0), 0u) << help.out;
        // The usage, a blank line, then what the command does.
        const std::size_t gap = help.out.find("\n\n");
        ASSERT_NE(gap, std::string::npos) << help.out;
        EXPECT_GT(help.out.size(), gap + 40) << help.out;
    }
}
