// The full redraw of a 100 x 100 map against its physical limit: a
// plain memcpy of the same number of pixel bytes into the surface, timed in
// the same loop. The counter "ratio" is redraw time / memcpy time.
#include "model/MapModel.h"
#include "view/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct GridBox {
    kv::Grid cells;
};

// Every kind 1..4, a third of the cells with an army.
std::unique_ptr<GridBox> MixedMap() {
    auto box = std::make_unique<GridBox>();
    kv::ClearMap(box->cells);
    unsigned seed = 1;
    for (int x = 1; x <= kv::GridMax; ++x) {
        for (int y = 1; y <= kv::GridMax; ++y) {
            seed = seed * 1103515245u + 12345u;
            box->cells[x][y].kind = static_cast<std::uint8_t>(1 + (seed >> 16) % 4);
            box->cells[x][y].unitCount = static_cast<std::uint16_t>((seed >> 8) % 3 == 0 ? 5 : 0);
        }
    }
    return box;
}

// Bytes a 100 x 100 redraw writes: pixels 1..min(100 cs, 1999) each way.
std::size_t DrawnBytes(int cs) {
    const auto edge = static_cast<std::size_t>(std::min(100 * cs, kv::SurfaceSize - 1));
    return edge * edge * sizeof(QRgb);
}

void BM_RedrawMap(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto cs = static_cast<std::uint16_t>(state.range(0));
    const auto map = MixedMap();
    QImage surface = kv::MakeSurface();
    kv::MapRenderer renderer(surface);
    // The editor's redraw: the size rule on the field texts, then the drawing.
    const auto redrawFromTexts = [&] {
        return renderer.RedrawMap(map->cells, *kv::MapSizeFromTexts("100", "100"), cs);
    };
    redrawFromTexts(); // tiles scaled once, as in the editor
    const std::size_t bytes = DrawnBytes(cs);
    std::vector<unsigned char> source(bytes, 0x5A);
    double redraw = 0, copy = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(redrawFromTexts());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(surface.bits(), source.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double r = std::chrono::duration<double>(t1 - t0).count();
        redraw += r;
        copy += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(r);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["redraw_ms"] = redraw / n * 1e3;
    state.counters["memcpy_ms"] = copy / n * 1e3;
    state.counters["ratio"] = redraw / copy;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RedrawMap)->Arg(20)->Arg(10)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The limit alone: memcpy of the bytes a redraw at this cell size writes.
void BM_SurfaceMemcpy(benchmark::State& state) {
    const std::size_t bytes = DrawnBytes(static_cast<int>(state.range(0)));
    QImage surface = kv::MakeSurface();
    std::vector<unsigned char> source(bytes, 0x5A);
    for (auto _ : state) {
        std::memcpy(surface.bits(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SurfaceMemcpy)->Arg(20)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// One cell as PaintCell draws it.
void BM_DrawCell(benchmark::State& state) {
    const auto map = MixedMap();
    QImage surface = kv::MakeSurface();
    kv::MapRenderer renderer(surface);
    int i = 0;
    for (auto _ : state) {
        renderer.DrawCell(map->cells, 1 + i % 100, 1 + (i / 100) % 100, 20);
        ++i;
    }
}
BENCHMARK(BM_DrawCell);

} // namespace
