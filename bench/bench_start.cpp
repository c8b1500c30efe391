// kvmap's start-up, whole processes: `kvmap --version`, and the commands that
// draw nothing on a 100 x 100 map, each against a C program that reads the
// same file, the two started in turn in every iteration.
#include "BenchUtil.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

enum Verb { Version, Check, Diff, Normalize, Export };

void BM_KvmapStart(benchmark::State& state) {
    const auto dir = kvbench::BenchFolder();
    const auto map = kvbench::SampleMap();
    map->fields.description = {};
    const std::string file = (dir / "map.XML").string();
    kv::SaveMapFile(file, map->fields, map->grid);
    const std::string out = (dir / "out").string();
    std::vector<std::string> kvmap;
    switch (static_cast<Verb>(state.range(0))) {
    case Version:
        kvmap = {KVMAP_PATH, "--version"};
        break;
    case Check:
        kvmap = {KVMAP_PATH, "check", file};
        break;
    case Diff:
        kvmap = {KVMAP_PATH, "diff", file, file};
        break;
    case Normalize:
        kvmap = {KVMAP_PATH, "normalize", file, "-o", out + ".XML"};
        break;
    case Export:
        kvmap = {KVMAP_PATH, "export", file, "-o", out + ".json"};
        break;
    }
    kvbench::Compare(
        state,
        [&] {
            kvbench::Run({KV_READ_FILE, file});
        },
        [&] { kvbench::Run(kvmap); });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KvmapStart)
    ->ArgName("verb")
    ->Arg(Version)
    ->Arg(Check)
    ->Arg(Diff)
    ->Arg(Normalize)
    ->Arg(Export)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
