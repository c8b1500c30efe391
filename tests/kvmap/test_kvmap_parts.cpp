// kvmap pays only for what a command uses: the libraries each command loads,
// as the dynamic loader reports them, and a part that cannot be loaded.
#include "kvmap_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using kvtest::TempDir;

// Whether the run's loader reported loading a library whose name holds `name`.
bool Loaded(const std::string& report, const std::string& name) {
    return report.find("file=" + name) != std::string::npos;
}

TEST(KvmapParts, EachCommandLoadsOnlyTheQtItUses) {
    TempDir dir;
    auto map = kvmaptest::ClearedMap();
    map->fields.width = "12";
    map->fields.height = "9";
    map->grid[2][3].unitName = "Vosa";
    map->grid[2][3].setCount(5);
    const std::string bare = dir / "bare.XML";
    kv::SaveMapFile(bare, map->fields, map->grid);
    map->fields.description = {"A description the comment box lays out in its font"};
    const std::string described = dir / "described.XML";
    kv::SaveMapFile(described, map->fields, map->grid);
    ASSERT_EQ(kvmaptest::Export(bare, dir / "map.json").status, 0);
    ASSERT_EQ(kvmaptest::Export(bare, dir / "map.tmx").status, 0);

    const auto Q = kvmaptest::Q;
    const struct {
        std::string args;
        bool core; // Qt Core
        bool gui;  // Qt Gui
    } cases[] = {
        {"--version", false, false},
        {"check " + Q(bare) + " " + Q(described), false, false},
        {"diff " + Q(bare) + " " + Q(described), false, false},
        {"show " + Q(described), false, false},
        {"normalize " + Q(bare) + " -o " + Q(dir / "n.XML"), false, false},
        {"export " + Q(described) + " -o " + Q(dir / "e.json"), true, false},
        {"export " + Q(described) + " -o " + Q(dir / "e.tmx"), true, false},
        {"import " + Q(dir / "map.json") + " -o " + Q(dir / "i.XML"), true, false},
        {"import " + Q(dir / "map.tmx") + " -o " + Q(dir / "j.XML"), true, false},
        // The description is laid out in the window's font, which only Qt
        // Gui knows; drawing is the renderer's own, in plain C++.
        {"normalize " + Q(described) + " -o " + Q(dir / "m.XML"), true, true},
        {"render " + Q(bare) + " -o " + Q(dir / "r.png"), false, false},
        {"render " + Q(bare) + " " + Q(described) + " -o " + Q(dir.path().string() + "/"), false,
         false},
    };
    for (const auto& c : cases) {
        const kvmaptest::Outcome run = kvmaptest::Shell("LD_DEBUG=files \"$K\" " + c.args);
        ASSERT_LE(run.status, 1) << c.args << "\n" << run.out;
        ASSERT_TRUE(Loaded(run.out, "libc.so")) << "no loader report for " << c.args;
        EXPECT_EQ(Loaded(run.out, "libQt6Core"), c.core) << c.args;
        EXPECT_EQ(Loaded(run.out, "libQt6Gui"), c.gui) << c.args;
        if (c.args.rfind("render", 0) == 0) {
            EXPECT_TRUE(Loaded(run.out, "libdeflate")) << "no compressor for " << c.args;
        }
    }
}

TEST(KvmapParts, AMissingPartStopsTheCommandBeforeItWrites) {
    // kvmap alone, without the folder of its parts beside it.
    TempDir dir;
    const std::string alone = dir / "kvmap";
    std::filesystem::copy_file(KVMAP_PATH, alone);
    auto map = kvmaptest::ClearedMap();
    const std::string file = dir / "map.XML";
    kv::SaveMapFile(file, map->fields, map->grid);
    for (const std::string verb : {"export", "render"}) {
        const std::string out = dir / (verb == "export" ? "out.json" : "out.png");
        const kvmaptest::Outcome run =
            kvmaptest::Shell(kvmaptest::Q(alone) + " " + verb + " " + kvmaptest::Q(file) + " -o " +
                             kvmaptest::Q(out));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("cannot load kvmap's part kvmap-"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(out)) << verb;
    }
    // What needs no part still works.
    for (const std::string verb : {"check", "show"}) {
        EXPECT_EQ(
            kvmaptest::Shell(kvmaptest::Q(alone) + " " + verb + " " + kvmaptest::Q(file)).status, 0)
            << verb;
    }
}

} // namespace
