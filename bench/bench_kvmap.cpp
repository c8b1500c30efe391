// kvmap's other forms of a map against the map file itself, in memory: export
// (the JSON or TMX text of a map) against building the map's file bytes, and
// import (a map from that text) against applying the file's bytes as the
// editor opens them. And drawing a folder of maps in one run of kvmap against
// one run per map, the way a script without the batch form would.
#include "BenchUtil.h"
#include "MapJson.h"
#include "MapTmx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using kvbench::Compare;
using kvbench::Map;
using kvbench::SampleMap;

enum Form { Json = 0, Tmx = 1 };

// Memory handed back to the system between steps would be faulted in again by
// whichever step came next, and timed as part of it: keep it.
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

std::string Export(Form form, const Map& map) {
    return form == Json ? kvmap::MapToJson(map.fields, map.grid)
                        : kvmap::MapToTmx(map.fields, map.grid);
}

void BM_Export100(benchmark::State& state) {
    KeepFreedMemory();
    const auto form = static_cast<Form>(state.range(0));
    const auto map = SampleMap();
    Compare(
        state, [&] { benchmark::DoNotOptimize(kv::BuildMapFile(map->fields, map->grid)); },
        [&] { benchmark::DoNotOptimize(Export(form, *map)); });
}
BENCHMARK(BM_Export100)
    ->ArgName("tmx")
    ->Arg(Json)
    ->Arg(Tmx)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Import100(benchmark::State& state) {
    KeepFreedMemory();
    const auto form = static_cast<Form>(state.range(0));
    const auto map = SampleMap();
    const std::string file = kv::BuildMapFile(map->fields, map->grid);
    const std::string text = Export(form, *map);
    auto into = std::make_unique<Map>();
    const kvmap::ReadBeside none = [](const std::string&) -> std::string { return {}; };
    Compare(
        state, [&] { kv::ApplyMapBytes(file, into->grid, into->fields); },
        [&] {
            if (form == Json) {
                kvmap::MapFromJson(text, into->fields, into->grid);
            } else {
                kvmap::MapFromTmx(text, none, into->fields, into->grid);
            }
            benchmark::DoNotOptimize(into->grid[100][100]);
        });
}
BENCHMARK(BM_Import100)
    ->ArgName("tmx")
    ->Arg(Json)
    ->Arg(Tmx)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// 100 full maps drawn at cell size 20: the limit is 100 runs of
// `kvmap render MAP -o IMAGE`, the work one run of `kvmap render MAPS -o DIR/`
// on all cores. x_limit below 1 is the batch's gain.
void BM_RenderFolder100(benchmark::State& state) {
    const auto dir = kvbench::BenchFolder();
    const auto map = SampleMap();
    std::string maps;
    std::string singles;
    for (int i = 0; i < 100; ++i) {
        const std::string path = (dir / ("m" + std::to_string(i) + ".XML")).string();
        map->grid[1 + i][1].kind = static_cast<std::uint8_t>(1 + i % 4);
        kv::SaveMapFile(path, map->fields, map->grid);
        maps += " '" + path + "'";
        singles +=
            "'" KVMAP_PATH "' render '" + path + "' -o '" + (dir / "one.png").string() + "' && ";
    }
    const std::string batch =
        "'" KVMAP_PATH "' render" + maps + " -o '" + (dir / "thumbs").string() + "/'";
    singles += "true";
    Compare(
        state, [&] { benchmark::DoNotOptimize(std::system(singles.c_str())); },
        [&] { benchmark::DoNotOptimize(std::system(batch.c_str())); });
    state.counters["threads"] = std::thread::hardware_concurrency();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RenderFolder100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
