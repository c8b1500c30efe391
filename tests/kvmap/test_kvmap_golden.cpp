// kvmap on the golden maps of tests/data: for each NAME.XML, `kvmap normalize`
// writes NAME.normalized.XML, `kvmap check` prints NAME.check.txt and
// `kvmap show` NAME.show.txt, byte for byte. The maps are the fuzzer's seeds
// as well.
#include "kvmap_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::Shell;

constexpr std::string_view MapSuffix = ".XML";
constexpr std::string_view NormalizedSuffix = ".normalized.XML";

// Every NAME.XML of the folder that is no expected output, by name.
std::vector<std::string> GoldenMaps() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(KV_TEST_DATA)) {
        const std::string file = entry.path().filename().string();
        if (file.ends_with(MapSuffix) && !file.ends_with(NormalizedSuffix)) {
            names.push_back(file.substr(0, file.size() - MapSuffix.size()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

Outcome Normalize(const std::string& in, const std::string& out) {
    return Shell("\"$K\" normalize " + Q(in) + " -o " + Q(out));
}

} // namespace

TEST(KvmapGolden, NormalizeAndCheckGiveTheExpectedBytes) {
    const std::string data = KV_TEST_DATA;
    const std::vector<std::string> maps = GoldenMaps();
    ASSERT_FALSE(maps.empty()) << "no golden maps in " << data;
    kvtest::TempDir dir;
    for (const auto& name : maps) {
        SCOPED_TRACE(name);
        const std::string map = name + std::string(MapSuffix);
        const std::string normalized = name + std::string(NormalizedSuffix);
        const std::string expectedSave = kvtest::DataFile(normalized);
        const std::string expectedReport = kvtest::DataFile(name + ".check.txt");

        // Run in the folder, so that the report names the file as the
        // expected one does. Findings, and only findings, make status 1.
        const Outcome check = Shell("cd " + Q(data) + " && \"$K\" check " + Q(map));
        EXPECT_EQ(check.out, expectedReport);
        EXPECT_EQ(check.status, expectedReport.empty() ? 0 : 1);

        const std::string out = dir / map;
        const Outcome saved = Normalize(data + "/" + map, out);
        ASSERT_EQ(saved.status, 0) << saved.out;
        EXPECT_EQ(saved.out, "");
        EXPECT_EQ(kvtest::Slurp(out), expectedSave);

        // A saved map opens and saves again unchanged.
        const std::string twice = dir / (name + ".again.XML");
        const Outcome again = Normalize(data + "/" + normalized, twice);
        ASSERT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(kvtest::Slurp(twice), expectedSave);
    }
}

TEST(KvmapGolden, ShowPrintsTheExpectedText) {
    const std::string data = KV_TEST_DATA;
    const std::vector<std::string> maps = GoldenMaps();
    ASSERT_FALSE(maps.empty()) << "no golden maps in " << data;
    for (const auto& name : maps) {
        SCOPED_TRACE(name);
        // Stdout alone: the text is all a textconv may print.
        const Outcome shown = Shell(
            "( \"$K\" show " + Q(data + "/" + name + std::string(MapSuffix)) + " 2>/dev/null )");
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.out, kvtest::DataFile(name + ".show.txt"));
    }
}
