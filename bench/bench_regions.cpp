// Region edits of a whole 100 x 100 map against a limit timed in the same
// loop: a flood fill painted with its history against one pass over the grid,
// and a paste of the whole map with its cells redrawn against the map's full
// redraw. `x_limit` is the edit's time over the limit's.
#include "BenchUtil.h"
#include "Painting.h"
#include "model/EditHistory.h"
#include "model/Regions.h"
#include "view/Renderer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

using kvbench::Compare;

struct GridBox {
    kv::Grid cells;
};

// The allocator keeps what is freed, as it settles in a long-running editor:
// otherwise every iteration's fresh history and cell lists come back from
// the system page by page and the page faults are all that is measured.
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

// Flood fill of the whole map from its middle and the painting of every cell
// with its history, as the fill tool does, the terrain changing back and
// forth so that every cell really changes; a fresh history each time. The
// limit reads and writes every cell of another grid once.
void BM_FloodFillWholeMap(benchmark::State& state) {
    KeepFreedMemory();
    const kv::MapArea area{kv::GridMax, kv::GridMax};
    const auto map = std::make_unique<GridBox>();
    const auto other = std::make_unique<GridBox>();
    kv::ClearMap(map->cells);
    kv::ClearMap(other->cells);
    std::uint8_t tool = kv::KindBaz;
    std::size_t filled = 0;
    Compare(
        state,
        [&] {
            for (int x = 1; x <= kv::GridMax; ++x) {
                for (int y = 1; y <= kv::GridMax; ++y) {
                    kv::MapCell& cell = other->cells[x][y];
                    cell.kind = static_cast<std::uint8_t>(cell.kind ^ 3);
                }
            }
            benchmark::ClobberMemory();
        },
        [&] {
            kv::EditHistory history;
            const auto cells = kv::FloodCells(map->cells, {50, 50}, area);
            const auto drawn =
                kv::PaintCells(map->cells, cells, tool, {"100", "100", "", ""}, &history);
            history.EndStroke();
            filled = drawn.size();
            tool = tool == kv::KindBaz ? kv::KindNorm : kv::KindBaz;
            benchmark::ClobberMemory();
        });
    state.counters["cells"] = static_cast<double>(filled);
}
BENCHMARK(BM_FloodFillWholeMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A paste of a whole 100 x 100 block with its history, then each pasted cell
// drawn as the window draws painted cells (its tile at 20 pixels, row by
// row as the surface lies), two different blocks in turn; the limit is the
// full redraw of the same map.
void BM_PasteWholeMap(benchmark::State& state) {
    KeepFreedMemory();
    constexpr std::uint16_t cs = 20;
    const kv::MapArea area{kv::GridMax, kv::GridMax};
    const auto first = kvbench::SampleMap();
    auto second = std::make_unique<GridBox>();
    kv::ClearMap(second->cells);
    const kv::Region blocks[2] = {kv::CopyRegion(first->grid, {1, 1, 100, 100}, area),
                                  kv::CopyRegion(second->cells, {1, 1, 100, 100}, area)};
    const auto map = std::make_unique<GridBox>();
    kv::ClearMap(map->cells);
    QImage surface = kv::MakeSurface();
    kv::MapRenderer renderer(surface);
    const kv::MapSize size{100, 100};
    renderer.RedrawMap(map->cells, size, cs); // tiles scaled once, as in the editor
    int turn = 0;
    Compare(
        state,
        [&] {
            benchmark::DoNotOptimize(renderer.RedrawMap(map->cells, size, cs));
            benchmark::ClobberMemory();
        },
        [&] {
            kv::EditHistory history;
            const kv::Region& block = blocks[turn];
            turn ^= 1;
            kv::PasteRegion(map->cells, block, {1, 1}, area, &history);
            // As the editor draws a paste that covers the whole map: its
            // cells row by row, the drawing step of the full redraw.
            renderer.DrawCells(map->cells, block.width, block.height, cs);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_PasteWholeMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
