// kvmap's other forms of a map against the map file itself, in memory: export
// (the JSON or TMX text of a map) against building the map's file bytes, and
// import (a map from that text) against applying the file's bytes as the
// editor opens them. And drawing a folder of maps in one run of kvmap against
// one run per map, the way a script without the batch form would.
#include "BenchUtil.h"
#include "PeakMemory.h"
#include "interop/MapDiff.h"
#include "interop/MapJson.h"
#include "interop/MapTmx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// The hostile shapes of a description: a map holding `lines` lines made by
// `line(i)`, sized 3 x 2.
template <class Line> std::unique_ptr<Map> DescribedMap(std::size_t lines, const Line& line) {
    auto map = std::make_unique<Map>();
    kv::ClearMap(map->grid);
    map->fields.width = "3";
    map->fields.height = "2";
    for (std::size_t i = 0; i < lines; ++i) {
        map->fields.description.push_back(line(i));
    }
    return map;
}

// Times `work` against a memcpy of the maps' file bytes, the least any pass
// over them costs; reports the work's peak memory.
template <class Work>
void AgainstCopy(benchmark::State& state, const std::vector<const Map*>& maps, const Work& work) {
    std::string bytes;
    for (const Map* m : maps) {
        bytes += kv::BuildMapFile(m->fields, m->grid);
    }
    std::string copy(bytes.size(), '\0');
    std::size_t peak = 0;
    Compare(
        state,
        [&] {
            std::memcpy(copy.data(), bytes.data(), bytes.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            kvbench::ResetPeakResident();
            const std::size_t before = kvbench::PeakResident();
            work();
            peak = std::max(peak, kvbench::PeakResident() - before);
        });
    state.counters["input_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

// kvmap diff on hostile pairs, printing nothing: shape 0, two maps of 2
// million lines that all differ (past the alignment's limits: paired by
// position); 1, 30 million empty lines against two lines; 2, 2 million lines
// against the same with three edits (aligned, linear in the lines).
void BM_DiffHostile(benchmark::State& state) {
    KeepFreedMemory();
    constexpr std::size_t Lines = 2'000'000;
    std::unique_ptr<Map> a;
    std::unique_ptr<Map> b;
    switch (state.range(0)) {
    case 0:
        a = DescribedMap(Lines, [](std::size_t i) { return "a" + std::to_string(i); });
        b = DescribedMap(Lines, [](std::size_t i) { return "b" + std::to_string(i); });
        break;
    case 1:
        a = DescribedMap(30'000'000, [](std::size_t) { return std::string(); });
        b = DescribedMap(2, [](std::size_t i) { return std::string(1, char('a' + i)); });
        break;
    default:
        a = DescribedMap(Lines, [](std::size_t i) { return "line " + std::to_string(i); });
        b = DescribedMap(Lines, [](std::size_t i) {
            return i == 1000        ? std::string("changed")
                   : i == 1'500'000 ? std::string("new")
                                    : "line " + std::to_string(i < 500'000     ? i
                                                               : i < 1'500'000 ? i + 1
                                                                               : i);
        });
    }
    const auto shown = [](std::string& out, std::string_view text) { out += text; };
    kvmap::DiffCount count;
    AgainstCopy(state, {a.get(), b.get()}, [&] {
        count = kvmap::DiffMaps(a->fields, a->grid, b->fields, b->grid, shown,
                                [](const std::string& line) { benchmark::DoNotOptimize(line); });
    });
    state.counters["differences"] = static_cast<double>(count.differences);
    state.counters["paired"] = count.paired ? 1 : 0;
}
BENCHMARK(BM_DiffHostile)
    ->ArgName("shape")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Export of 45 MB of empty description lines (22.5 million), JSON (tmx:0) and
// Tiled (tmx:1), handed on in pieces as kvmap writes them.
void BM_ExportEmptyLines(benchmark::State& state) {
    KeepFreedMemory();
    const auto form = static_cast<Form>(state.range(0));
    const auto map = DescribedMap(22'500'000, [](std::size_t) { return std::string(); });
    std::size_t written = 0;
    const kvmap::TextSink sink = [&written](std::string_view piece) { written += piece.size(); };
    AgainstCopy(state, {map.get()}, [&] {
        written = 0;
        if (form == Json) {
            kvmap::WriteMapJson(map->fields, map->grid, sink);
        } else {
            kvmap::WriteMapTmx(map->fields, map->grid, sink);
        }
    });
    state.counters["output_MiB"] = static_cast<double>(written) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportEmptyLines)
    ->ArgName("tmx")
    ->Arg(Json)
    ->Arg(Tmx)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
