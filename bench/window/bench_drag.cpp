// Painting by dragging: the editor's work for one pointer move while the
// button is held (status texts, one cell painted, its repaint), over 1,000
// cells on a 10 x 10 and on a 100 x 100 map, alternately in the same run.
// Each move redraws one cell, never the map, so the time per move must not
// grow with the map: "ratio" (100 x 100 over 10 x 10) should stay near 1.
#include "hlavni.h"
#include "model/MapModel.h"
#include "platform/FieldText.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int Moves = 1000;

// Seconds for one drag of `Moves` moves, each onto the next cell of a
// snake through the map's rows: every move paints a cell.
double Drag(TForm1& form, int side) {
    using Clock = std::chrono::steady_clock;
    SetFieldText(form.ComboX, std::to_string(side));
    SetFieldText(form.ComboY, std::to_string(side));
    form.RedrawMap();
    QApplication::processEvents(); // the full redraw's repaint is not timed
    const int cs = kv::CellSize;
    auto centre = [cs](int index) { return index * cs + cs / 2; };
    const auto t0 = Clock::now();
    form.ImMouseDown(centre(0), centre(0));
    for (int i = 1; i <= Moves; ++i) {
        const int row = (i / side) % side;
        const int column = row % 2 == 0 ? i % side : side - 1 - i % side;
        form.ImMouseMove(centre(column), centre(row));
        QApplication::processEvents();
    }
    form.ImMouseUp(0, 0);
    const auto t1 = Clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_DragPerMove(benchmark::State& state) {
    kv::ResetEditorState();
    TForm1 form;
    // Large enough to show the whole 100 x 100 map: both sizes repaint
    // every cell they paint.
    form.resize(2200, 2200);
    form.show();
    form.IbazClick();
    QApplication::processEvents();
    double small = 0, large = 0;
    for (auto _ : state) {
        const double s = Drag(form, 10);
        const double l = Drag(form, 100);
        small += s;
        large += l;
        state.SetIterationTime(s + l);
    }
    const double n = static_cast<double>(state.iterations()) * Moves;
    state.counters["move_10_us"] = small / n * 1e6;
    state.counters["move_100_us"] = large / n * 1e6;
    state.counters["ratio"] = large / small;
}
BENCHMARK(BM_DragPerMove)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
