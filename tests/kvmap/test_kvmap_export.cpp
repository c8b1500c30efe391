// kvmap export against the files it wrote before it wrote in pieces: each map
// of tests/kvmap/export (and the golden maps of tests/data it names) exports
// to NAME.json and, where it has a Tiled form, NAME.tmx, byte for byte; the
// map without one is refused and nothing is written.
#include "kvmap_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(KvmapExport, WritesTheExpectedBytes) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KV_EXPORT_FIXTURES)) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 8u);
    kvtest::TempDir dir;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const fs::path own = fs::path(KV_EXPORT_FIXTURES) / (name + ".XML");
        const std::string map = fs::exists(own) ? own.string() : KV_TEST_DATA "/" + name + ".XML";
        for (const std::string form : {".json", ".tmx"}) {
            const fs::path expected = fs::path(KV_EXPORT_FIXTURES) / (name + form);
            const std::string out = dir / (name + form);
            const kvmaptest::Outcome run = kvmaptest::Export(map, out);
            if (fs::exists(expected)) {
                ASSERT_EQ(run.status, 0) << run.out;
                EXPECT_EQ(kvtest::Slurp(out), kvtest::Slurp(expected)) << form;
            } else {
                EXPECT_EQ(run.status, 1) << form;
                EXPECT_FALSE(fs::exists(out)) << form;
            }
        }
    }
}

// An export never replaces the map it reads, even through a link.
TEST(KvmapExport, NeverReplacesItsMap) {
    kvtest::TempDir dir;
    const std::string map = dir / "m.XML";
    fs::copy_file(KV_TEST_DATA "/worked-example.XML", map);
    fs::create_symlink("m.XML", dir / "m.json");
    const kvmaptest::Outcome run = kvmaptest::Export(map, dir / "m.json");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(kvtest::Slurp(map), kvtest::DataFile("worked-example.XML"));
}

} // namespace
