// Map pictures, whole processes: `kvmap render` of a 100 x 100 map against
// Tiled's tmxrasterizer drawing the same map exported to TMX, and one
// `kvmap render` of 200 maps against a loop of tmxrasterizer over them. The
// two run in turn in every iteration; the counters are medians of the
// iterations, x_tmxrasterizer the median of the paired ratios. The size of
// the 100 x 100 picture is reported too. tmxrasterizer comes with Debian's
// `tiled` package and draws on the offscreen platform here. KV_BENCH_KVMAP
// may name another build's kvmap, to compare builds.
#include "BenchUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kvbench::Clock;
using kvbench::Seconds;

const std::string& Kvmap() {
    static const std::string path =
        std::getenv("KV_BENCH_KVMAP") != nullptr ? std::getenv("KV_BENCH_KVMAP") : KVMAP_PATH;
    return path;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times tmxrasterizer's work and kvmap's in turn; the iteration's time is
// kvmap's.
template <class Tiled, class Kvmap>
void Paired(benchmark::State& state, const Tiled& tiled, const Kvmap& kvmap) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> tiledTimes, kvmapTimes, ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tiled();
        const auto t1 = Clock::now();
        kvmap();
        const auto t2 = Clock::now();
        tiledTimes.push_back(Seconds(t1 - t0));
        kvmapTimes.push_back(Seconds(t2 - t1));
        ratios.push_back(Seconds(t2 - t1) / Seconds(t1 - t0));
        state.SetIterationTime(Seconds(t2 - t1));
    }
    state.counters["kvmap_ms"] = Median(kvmapTimes) * 1e3;
    state.counters["tmxrasterizer_ms"] = Median(tiledTimes) * 1e3;
    state.counters["x_tmxrasterizer"] = Median(ratios);
}

// Map i of a batch: the sample map with its first row's cells changed so that
// no two pictures are alike.
std::string SaveBatchMap(const std::filesystem::path& dir, kvbench::Map& map, int i) {
    const std::string path = (dir / ("m" + std::to_string(i) + ".XML")).string();
    map.grid[1 + i % kv::GridMax][1].kind = static_cast<std::uint8_t>(1 + i % 4);
    map.grid[1 + i / kv::GridMax][2].kind = static_cast<std::uint8_t>(1 + i / 4 % 4);
    kv::SaveMapFile(path, map.fields, map.grid);
    return path;
}

std::string Tmx(const std::string& map) {
    const std::string tmx = map.substr(0, map.size() - 4) + ".tmx";
    kvbench::Run({Kvmap(), "export", map, "-o", tmx});
    return tmx;
}

void BM_RenderVsTmxrasterizer(benchmark::State& state) {
    const auto dir = kvbench::BenchFolder();
    auto map = kvbench::SampleMap();
    const std::string file = SaveBatchMap(dir, *map, 0);
    const std::string tmx = Tmx(file);
    const std::string png = (dir / "kvmap.png").string();
    Paired(
        state,
        [&] {
            kvbench::Run({KV_TMXRASTERIZER, tmx, (dir / "tiled.png").string()});
        },
        [&] {
            kvbench::Run({Kvmap(), "render", file, "-o", png});
        });
    state.counters["png_KB"] = static_cast<double>(std::filesystem::file_size(png)) / 1000.0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RenderVsTmxrasterizer)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderBatch200VsTmxrasterizer(benchmark::State& state) {
    const auto dir = kvbench::BenchFolder();
    auto map = kvbench::SampleMap();
    std::vector<std::string> kvmap = {Kvmap(), "render"};
    std::vector<std::string> tmx;
    for (int i = 0; i < 200; ++i) {
        kvmap.push_back(SaveBatchMap(dir, *map, i));
        tmx.push_back(Tmx(kvmap.back()));
    }
    kvmap.insert(kvmap.end(), {"-o", (dir / "thumbs").string() + "/"});
    const std::string tiledPng = (dir / "tiled.png").string();
    Paired(
        state,
        [&] {
            for (const std::string& t : tmx) {
                kvbench::Run({KV_TMXRASTERIZER, t, tiledPng});
            }
        },
        [&] { kvbench::Run(kvmap); });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RenderBatch200VsTmxrasterizer)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
