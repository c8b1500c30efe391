// Runs the built kvmap as a user would and compares what it does with the
// library it is built on.
#include "mapfile/MapFile.h"
#include "view/Renderer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>

namespace {

// The status is the exit code, or -1 when the process did not exit normally.
struct Outcome {
    int status;
    std::string out; // stdout and stderr together
};

// Runs the tool through the shell, so callers wrap paths in single quotes to keep spaces intact.
// Reading continues to end of file before the pipe is closed, so a long output cannot block the
// child and the status is collected only once it is done.
Outcome Kvmap(const std::string& args) {
    const std::string command = std::string("'") + KVMAP_PATH + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    Outcome run{-1, {}};
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        run.out.append(chunk, n);
    }
    const int status = ::pclose(pipe);
    // A run killed by a signal yields -1, which no test expects, so a crash cannot pass for an
    // ordinary error exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

class KvmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvmap-cli-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the mutable string. Each test gets its
        // own directory, so fixed names such as bad.XML do not clash between tests.
        dir_ = ::mkdtemp(tmpl.data());
        map_ = std::make_unique<Map>();
        kv::ClearMap(map_->grid);
        // Every terrain, with and without an army, and a kind no picture draws.
        for (int x = 1; x <= 10; ++x) {
            for (int y = 1; y <= 10; ++y) {
                kv::MapCell& c = map_->grid[x][y];
                // Kinds run from 1 to 4 along the diagonals: (1, 3) gives 1 + 4 % 4 = 1, and (1,
                // 1) gives 3.
                c.setKind(1 + (x + y) % 4);
                // True where x or y is a multiple of 3, so cell (3, 4) holds 12 and cell (5, 5)
                // stays empty.
                if ((x * y) % 3 == 0) {
                    c.unitName = "Vosa";
                    c.setCount(x * y);
                }
            }
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Map> map_;
};

} // namespace

TEST_F(KvmapTest, RenderMatchesTheRenderersPixels) {
    // Outside the range SetUp uses, and set on a cell that has no army, since 25 % 3 is 1.
    map_->grid[5][5].kind = 9;
    const std::string file = Path("map.XML");
    kv::SaveMapFile(file, map_->fields, map_->grid);
    for (int cs : {20, 7, 31}) { // 310 pixels: several strips
        const std::string png = Path("map" + std::to_string(cs) + ".png");
        const Outcome run =
            Kvmap("render '" + file + "' -o '" + png + "' --zoom " + std::to_string(cs));
        ASSERT_EQ(run.status, 0) << run.out;

        // What the editor would show after opening the file.
        auto opened = std::make_unique<Map>();
        // The expected picture starts from the saved file, not from map_, so anything saving
        // changes affects both sides alike.
        kv::LoadMapFile(file, opened->grid, opened->fields);
        QImage expected = kv::MakeSurface(10 * cs, 10 * cs);
        kv::MapRenderer renderer(expected);
        ASSERT_EQ(renderer.RedrawMap(opened->grid, "10", "10", static_cast<std::uint16_t>(cs)),
                  QSize(10 * cs, 10 * cs));

        const QImage image(QString::fromStdString(png));
        EXPECT_FALSE(image.hasAlphaChannel());
        // QImage equality also compares formats, so the decoded PNG is converted before the
        // comparison.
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
    // At 100 cells wide, zoom 164 needs 16400 pixels and is refused, while 163 needs 16300 and
    // must still succeed.
    const std::string big = Write("big.XML", "<width>100</width><height>1</height><x>");
    const Outcome run = Kvmap("render '" + big + "' -o '" + Path("x.png") + "' --zoom 164");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("16400 x 164 pixels"), std::string::npos) << run.out;
    // Every refused run above shares this output path, so one check covers them all. It has to
    // come before the zoom 163 run, which may create the file.
    EXPECT_FALSE(std::filesystem::exists(Path("x.png")));
    EXPECT_EQ(Kvmap("render '" + big + "' -o '" + Path("x.png") + "' --zoom 163").status, 0);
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
    // One bad file makes the whole run exit with 1, and the good file listed first must add no
    // output.
    const Outcome flagged = Kvmap("check '" + good + "' '" + bad + "'");
    EXPECT_EQ(flagged.status, 1);
    EXPECT_EQ(flagged.out,
              bad + ":2: cell (2, 1) has a wall with an army; the editor drops it on saving\n" +
                  bad + ":2: unknown tag <Id> is ignored\n");

    const Outcome missing = Kvmap("check '" + Path("none.XML") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("File not found"), std::string::npos) << missing.out;
}

TEST_F(KvmapTest, NormalizeWritesWhatTheEditorWouldSave) {
    // Combines leading junk, trailing blank lines in the description, cells out of order and an
    // unclosed last tag.
    const std::string messy = "junk<name>N</name><width>3</width><height>1</height>"
                              "<description>A\r\n\r\n</description><id>2</id><t>1</t><u>Mol</u>"
                              "<id>0</id><t>3</t><u>Vosa</u><c>4</c><x>";
    const std::string in = Write("in.XML", messy);
    const std::string out = Path("out.XML");
    const Outcome run = Kvmap("normalize '" + in + "' -o '" + out + "'");
    ASSERT_EQ(run.status, 0) << run.out;

    auto opened = std::make_unique<Map>();
    // The expectation comes from the same bytes parsed in memory, so the command must match the
    // library's own load and save.
    kv::ApplyMapBytes(messy, opened->grid, opened->fields);
    std::ifstream written(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
              kv::BuildMapFile(opened->fields, opened->grid));
}

TEST(Kvmap, UsageHelpAndVersion) {
    // Usage errors exit with 2, unlike the 1 for a map that is missing or bad. The last case shows
    // that an option render accepts is still refused by check.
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
}
