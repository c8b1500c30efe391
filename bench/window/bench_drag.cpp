// Painting by dragging: the editor's work for one pointer move while the
// button is held (status texts, the cells painted, their repaint), on a
// 10 x 10 and on a 100 x 100 map, alternately in the same run. A move
// redraws the cells it paints, never the map, so the time per move must not
// grow with the map: each "ratio" (100 x 100 over 10 x 10) should stay near 1.
// - BM_DragPerMove: 1,000 moves, each onto the next cell.
// - BM_FastDragPerMove: 1,000 moves, each 9 cells on along the diagonal (a
//   line of 18 cells painted), bouncing between the corners of the 10 x 10
//   map and travelling across the 100 x 100 one; the terrain alternates, so
//   that every cell painted changes and goes to the history.
// And undo against a redraw of the map (BM_UndoLongStroke).
#include "hlavni.h"
#include "model/MapModel.h"
#include "platform/FieldText.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int Moves = 1000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void ShowMap(TForm1& form, int side) {
    SetFieldText(form.ComboX, std::to_string(side));
    SetFieldText(form.ComboY, std::to_string(side));
    form.RedrawMap();
    QApplication::processEvents(); // the full redraw's repaint is not timed
}

// Seconds for one drag of `Moves` moves, each onto the next cell of a
// snake through the map's rows: every move paints a cell.
double Drag(TForm1& form, int side) {
    ShowMap(form, side);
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
    return Seconds(t0);
}

// Times `drag` on a 10 x 10 and a 100 x 100 map alternately, with baz, in a
// window large enough to show the whole 100 x 100 map, so that both sizes
// repaint every cell they paint.
template <class DragFn> void PerMoveBySize(benchmark::State& state, DragFn drag) {
    kv::ResetEditorState();
    TForm1 form;
    form.resize(2200, 2200);
    form.show();
    form.IbazClick();
    QApplication::processEvents();
    double small = 0, large = 0;
    for (auto _ : state) {
        const double s = drag(form, 10);
        const double l = drag(form, 100);
        small += s;
        large += l;
        state.SetIterationTime(s + l);
    }
    const double n = static_cast<double>(state.iterations()) * Moves;
    state.counters["move_10_us"] = small / n * 1e6;
    state.counters["move_100_us"] = large / n * 1e6;
    state.counters["ratio"] = large / small;
}

void BM_DragPerMove(benchmark::State& state) {
    PerMoveBySize(state, Drag);
}
BENCHMARK(BM_DragPerMove)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds for one fast drag of `Moves` moves, 9 cells diagonally each.
double FastDrag(TForm1& form, int side) {
    ShowMap(form, side);
    const int cs = kv::CellSize;
    auto centre = [cs](int index) { return index * cs + cs / 2; };
    // Positions 0, 9, 18, .. on the diagonal, back at the last cell, 9 or 99.
    const int last = side - 1;
    auto diagonal = [last](int i) {
        const int p = (9 * i) % (2 * last);
        return p <= last ? p : 2 * last - p;
    };
    const auto t0 = Clock::now();
    form.ImMouseDown(centre(0), centre(0));
    for (int i = 1; i <= Moves; ++i) {
        kv::CurrentTool = i % 2 == 0 ? 2 : 3;
        form.ImMouseMove(centre(diagonal(i)), centre(diagonal(i)));
        QApplication::processEvents();
    }
    form.ImMouseUp(0, 0);
    return Seconds(t0);
}

void BM_FastDragPerMove(benchmark::State& state) {
    PerMoveBySize(state, FastDrag);
}
BENCHMARK(BM_FastDragPerMove)->UseManualTime()->Unit(benchmark::kMillisecond);

// One undo of a stroke over all 10,000 cells of a 100 x 100 map (its cells
// set back, the map redrawn and repainted) against a redraw of the same map
// and its repaint, the physical limit of showing the map anew; redo alike.
// "ratio" is undo over redraw: near 1, as setting 10,000 cells back costs
// little beside drawing them.
void BM_UndoLongStroke(benchmark::State& state) {
    kv::ResetEditorState();
    TForm1 form;
    form.resize(2200, 2200);
    form.show();
    ShowMap(form, 100);
    form.IskClick();
    // A snake through every cell, one cell a move.
    const int cs = kv::CellSize;
    auto centre = [cs](int index) { return index * cs + cs / 2; };
    form.ImMouseDown(centre(0), centre(0));
    for (int i = 1; i < 100 * 100; ++i) {
        const int row = i / 100;
        const int column = row % 2 == 0 ? i % 100 : 99 - i % 100;
        form.ImMouseMove(centre(column), centre(row));
    }
    form.ImMouseUp(0, 0);
    QApplication::processEvents();
    if (kv::MapGrid[100][100].kind != kv::KindSk || !form.Zpet1->isEnabled()) {
        state.SkipWithError("the stroke did not paint the map");
        return;
    }
    double undo = 0, redo = 0, redraw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        form.Zpet1Click();
        QApplication::processEvents();
        undo += Seconds(t0);
        t0 = Clock::now();
        form.Znovu1Click();
        QApplication::processEvents();
        redo += Seconds(t0);
        t0 = Clock::now();
        form.RedrawMap();
        QApplication::processEvents();
        const double r = Seconds(t0);
        redraw += r;
        state.SetIterationTime(r);
    }
    if (kv::MapGrid[100][100].kind != kv::KindSk || kv::MapGrid[1][1].kind != kv::KindSk) {
        state.SkipWithError("undo and redo did not give the stroke back");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["undo_ms"] = undo / n * 1e3;
    state.counters["redo_ms"] = redo / n * 1e3;
    state.counters["redraw_ms"] = redraw / n * 1e3;
    state.counters["ratio"] = undo / redraw;
}
BENCHMARK(BM_UndoLongStroke)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
