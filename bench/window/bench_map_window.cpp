// The map window against its limits, each measured in the same run:
// - BM_MapRepaint/CS: a full repaint of a 1600 x 1200 view of a 100 x 100 map
//   (every terrain, armies of six species on a tenth of the cells, grid lines
//   on) at cell size CS, centred on the map's middle, against a memcpy of the
//   view's bytes. "draw_x_memcpy" is MapCanvas::Draw into an image of the
//   view's size (our drawing); "repaint_x_memcpy" is the real widget's
//   viewport()->repaint() (the drawing, the blit into the backing store and
//   Qt's own work). The aim is at most 1.5. "blit_x_memcpy" is that blit on
//   its own, a QPainter::drawImage of the view's pixels into an image of the
//   same size, to show what the widget adds to the drawing.
// - BM_MapWindowDragPerMove: one pointer move of a stroke in the map window,
//   through the view's mouse handlers (the status bar, the cell painted by
//   the main window's painting and history, both windows' repaint), on a
//   10 x 10 and a 100 x 100 map alternately; "ratio" (100 x 100 over 10 x 10)
//   stays near 1, since a move redraws its cells, never the map.
// - BM_RectanglePreviewMove: one pointer move while a rectangle is held in
//   the map window (the preview follows, nothing is painted), the whole
//   100 x 100 map in view at 20 pixels a cell, for a 5 x 5 and a 90 x 90
//   rectangle growing and shrinking by a cell; "ratio" (90 over 5) shows the
//   cost follows the cells that change (the rectangle's edge), not its area;
//   "full_repaint_us" is a repaint of the whole view, for scale.
// - BM_MapOverviewCellChange: the overview after one cell changed (the cell
//   redrawn, its repaint) on a 10 x 10 and a 100 x 100 map; "ratio" stays
//   near 1; "rebuild_x_cell" puts a full rebuild of the 100 x 100 overview
//   (and its repaint) against one cell of it.
#include "../BenchUtil.h"
#include "hlavni.h"
#include "model/MapModel.h"
#include "platform/FieldText.h"
#include "workspace/MapCanvas.h"
#include "workspace/MapView.h"
#include "workspace/MapWindow.h"
#include "workspace/Overview.h"
#include "workspace/RegionTools.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kvbench::Clock;
using kvbench::Seconds;

constexpr int ViewW = 1600;
constexpr int ViewH = 1200;

// SampleMap with its armies spread over six species, so that marks of six
// colours and letters are drawn.
std::unique_ptr<kvbench::Map> SpeciesMap() {
    auto map = kvbench::SampleMap();
    constexpr std::array<const char*, 6> species = {"Mravenec", "Vosa",   "Pavouk",
                                                    "Kobylka",  "Moucha", "Cvrcek"};
    for (int x = 1; x <= kv::GridMax; ++x) {
        for (int y = 1; y <= kv::GridMax; ++y) {
            kv::MapCell& c = map->grid[x][y];
            if (!c.unitName.empty()) {
                c.unitName = species[static_cast<std::size_t>(x * 7 + y * 3) % species.size()];
            }
        }
    }
    return map;
}

// The editor with the species map in its grid, the main window shown.
struct Editor {
    Editor() {
        form.resize(2200, 2200);
        form.show();
        const auto map = SpeciesMap();
        for (int x = 0; x < kv::GridExtent; ++x) {
            for (int y = 0; y < kv::GridExtent; ++y) {
                kv::MapGrid[x][y] = map->grid[x][y];
            }
        }
        ShowMap(100);
        ShownKind33 = kv::MapGrid[3][3].kind;
        form.MapWorkspace().ShowMapWindow();
        QApplication::processEvents();
    }

    void ShowMap(int side) {
        SetFieldText(form.ComboX, std::to_string(side));
        SetFieldText(form.ComboY, std::to_string(side));
        form.RedrawMap();
        QApplication::processEvents(); // the full redraw's repaint is not timed
    }

    kv::MapWindow& Window() { return *form.MapWorkspace().Window(); }
    kv::MapView& View() { return *Window().View(); }

    // Sizes the map window so that its view's viewport is w x h pixels at
    // cell size `cs` (the scroll bars come and go with the map's extent).
    bool FitViewport(int cs, int w, int h) {
        View().SetZoom(cs, View().viewport()->rect().center());
        for (int tries = 0; tries < 6; ++tries) {
            const QSize now = View().viewport()->size();
            if (now == QSize(w, h)) {
                return true;
            }
            Window().resize(Window().size() + QSize(w, h) - now);
            QApplication::processEvents();
        }
        return View().viewport()->size() == QSize(w, h);
    }

    struct Fresh {
        Fresh() { kv::ResetEditorState(); }
    } fresh; // before the form, as at program start
    TForm1 form;
    std::uint8_t ShownKind33 = 0; // a cell inside every rectangle, as the map holds it
};

// ---------------------------------------------------------------- repaint

void BM_MapRepaint(benchmark::State& state) {
    const int cs = static_cast<int>(state.range(0));
    Editor editor;
    kv::MapView& view = editor.View();
    if (!editor.FitViewport(cs, ViewW, ViewH)) {
        state.SkipWithError("the map window's viewport cannot be sized to 1600 x 1200");
        return;
    }
    view.CentreOnMapPixel({100 * cs / 2, 100 * cs / 2});
    QApplication::processEvents();
    const QPoint origin = -view.MapOrigin();

    // Our drawing on its own: a canvas that gives the species the colours the
    // window's gave them, in the order its overview first met them.
    kv::ArmyColours colours;
    for (int y = 1; y <= kv::GridMax; ++y) {
        for (int x = 1; x <= kv::GridMax; ++x) {
            if (kv::HasArmy(kv::MapGrid[x][y])) {
                colours.Of(kv::MapGrid[x][y].unitName.view());
            }
        }
    }
    kv::MapCanvas canvas(colours);
    QImage image(ViewW, ViewH, QImage::Format_RGB32);
    canvas.Draw(image, origin, cs, kv::MapGrid, 100, 100, view.GridLines());
    // Both measure the same drawing: the widget shows what Draw gives.
    if (view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32) != image) {
        state.SkipWithError("the view's picture differs from MapCanvas::Draw's");
        return;
    }

    const std::size_t bytes = static_cast<std::size_t>(ViewW) * ViewH * 4;
    std::vector<unsigned char> from(bytes, 0x5A);
    std::vector<unsigned char> to(bytes, 0);
    QImage target(ViewW, ViewH, QImage::Format_RGB32);
    target.fill(Qt::black);
    double copy = 0;
    double draw = 0;
    double blit = 0;
    double repaint = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        canvas.Draw(image, origin, cs, kv::MapGrid, 100, 100, view.GridLines());
        benchmark::DoNotOptimize(image.constBits());
        const auto t2 = Clock::now();
        view.viewport()->repaint();
        const auto t3 = Clock::now();
        {
            QPainter p(&target);
            p.drawImage(0, 0, image);
        }
        const auto t4 = Clock::now();
        copy += Seconds(t1 - t0);
        draw += Seconds(t2 - t1);
        repaint += Seconds(t3 - t2);
        blit += Seconds(t4 - t3);
        state.SetIterationTime(Seconds(t3 - t2));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["memcpy_us"] = copy / n * 1e6;
    state.counters["draw_us"] = draw / n * 1e6;
    state.counters["repaint_us"] = repaint / n * 1e6;
    state.counters["draw_x_memcpy"] = draw / copy;
    state.counters["repaint_x_memcpy"] = repaint / copy;
    state.counters["blit_x_memcpy"] = blit / copy;
}
BENCHMARK(BM_MapRepaint)->Arg(4)->Arg(20)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- painting

constexpr int Moves = 1000;
constexpr int WholeMapView = 2000; // the 100 x 100 map at 20 pixels a cell

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Seconds for one stroke of `Moves` moves in the map window, each onto the
// next cell of a snake through the map's rows. Each cell gets a terrain it
// does not have, so every move changes a cell and goes to the history;
// `painted` turns false when the last cell did not get it.
double MapWindowDrag(Editor& editor, int side, bool& painted) {
    editor.ShowMap(side);
    kv::MapView& view = editor.View();
    QWidget* viewport = view.viewport();
    auto cellOf = [side](int i) {
        const int row = (i / side) % side;
        const int column = row % 2 == 0 ? i % side : side - 1 - i % side;
        return kv::CellPos{column + 1, row + 1};
    };
    auto centre = [&view](kv::CellPos c) { return view.CellRect(c.x, c.y).center(); };
    auto pickTool = [](kv::CellPos c) {
        kv::CurrentTool = kv::MapGrid[c.x][c.y].kind == kv::KindBaz ? kv::KindSk : kv::KindBaz;
    };
    const auto t0 = Clock::now();
    pickTool(cellOf(0));
    SendMouse(viewport, QEvent::MouseButtonPress, centre(cellOf(0)), Qt::LeftButton,
              Qt::LeftButton);
    QApplication::processEvents();
    for (int i = 1; i <= Moves; ++i) {
        pickTool(cellOf(i));
        SendMouse(viewport, QEvent::MouseMove, centre(cellOf(i)), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
    }
    SendMouse(viewport, QEvent::MouseButtonRelease, centre(cellOf(Moves)), Qt::LeftButton,
              Qt::NoButton);
    QApplication::processEvents();
    const double seconds = Seconds(Clock::now() - t0);
    const kv::CellPos last = cellOf(Moves);
    painted = painted && kv::MapGrid[last.x][last.y].kind == kv::CurrentTool;
    return seconds;
}

void BM_MapWindowDragPerMove(benchmark::State& state) {
    Editor editor;
    if (!editor.FitViewport(kv::ActualZoom, WholeMapView, WholeMapView)) {
        state.SkipWithError("the map window cannot show the whole 100 x 100 map");
        return;
    }
    bool painted = true;
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        const double s = MapWindowDrag(editor, 10, painted);
        const double l = MapWindowDrag(editor, 100, painted);
        small += s;
        large += l;
        state.SetIterationTime(s + l);
    }
    if (!painted) {
        state.SkipWithError("a stroke in the map window did not paint its cells");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * Moves;
    state.counters["move_10_us"] = small / n * 1e6;
    state.counters["move_100_us"] = large / n * 1e6;
    state.counters["ratio"] = large / small;
}
BENCHMARK(BM_MapWindowDragPerMove)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds for `Moves` pointer moves of a rectangle's far corner between
// cells (side, side) and (side + 1, side + 1), its near corner at (1, 1).
double RectanglePreview(Editor& editor, int side) {
    kv::MapView& view = editor.View();
    QWidget* viewport = view.viewport();
    auto centre = [&view](int c) { return view.CellRect(c, c).center(); };
    view.Tools().SetMode(kv::ToolMode::Rect);
    SendMouse(viewport, QEvent::MouseButtonPress, centre(1), Qt::LeftButton, Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, centre(side), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents(); // the preview's repaint
    const auto t0 = Clock::now();
    for (int i = 1; i <= Moves; ++i) {
        SendMouse(viewport, QEvent::MouseMove, centre(side + i % 2), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents(); // the preview's repaint
    }
    const double seconds = Seconds(Clock::now() - t0);
    view.Tools().Cancel();
    SendMouse(viewport, QEvent::MouseButtonRelease, centre(side), Qt::LeftButton, Qt::NoButton);
    view.Tools().SetMode(kv::ToolMode::Freehand);
    QApplication::processEvents();
    return seconds;
}

void BM_RectanglePreviewMove(benchmark::State& state) {
    Editor editor;
    if (!editor.FitViewport(kv::ActualZoom, WholeMapView, WholeMapView)) {
        state.SkipWithError("the map window cannot show the whole 100 x 100 map");
        return;
    }
    double small = 0;
    double large = 0;
    double full = 0;
    for (auto _ : state) {
        const double s = RectanglePreview(editor, 5);
        const double l = RectanglePreview(editor, 90);
        const auto t0 = Clock::now();
        editor.View().viewport()->repaint();
        full += Seconds(Clock::now() - t0);
        small += s;
        large += l;
        state.SetIterationTime(s + l);
    }
    if (kv::MapGrid[3][3].kind != editor.ShownKind33) {
        state.SkipWithError("a rectangle's preview painted the map");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * Moves;
    state.counters["move_5_us"] = small / n * 1e6;
    state.counters["move_90_us"] = large / n * 1e6;
    state.counters["ratio"] = large / small;
    state.counters["full_repaint_us"] = full / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_RectanglePreviewMove)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- overview

constexpr int Changes = 1000;

// Seconds for `Changes` single-cell changes of the overview, each cell's
// terrain switched and the overview told, then repainted.
double OverviewCells(Editor& editor, int side) {
    editor.ShowMap(side);
    kv::Overview& glance = *editor.Window().Glance();
    const auto t0 = Clock::now();
    for (int i = 0; i < Changes; ++i) {
        const kv::CellPos cell{i % side + 1, (i / side) % side + 1};
        kv::MapCell& c = kv::MapGrid[cell.x][cell.y];
        c.kind = c.kind == kv::KindBaz ? kv::KindSk : kv::KindBaz;
        glance.CellsChanged({cell});
        QApplication::processEvents();
    }
    return Seconds(Clock::now() - t0);
}

void BM_MapOverviewCellChange(benchmark::State& state) {
    Editor editor;
    if (!editor.FitViewport(kv::ActualZoom, WholeMapView, WholeMapView)) {
        state.SkipWithError("the map window cannot show the whole 100 x 100 map");
        return;
    }
    kv::Overview& glance = *editor.Window().Glance();
    double small = 0;
    double large = 0;
    double rebuild = 0;
    int rebuilds = 0;
    for (auto _ : state) {
        const double s = OverviewCells(editor, 10);
        const double l = OverviewCells(editor, 100);
        // The map is 100 x 100 now.
        const auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            glance.Rebuild();
            QApplication::processEvents();
        }
        rebuild += Seconds(Clock::now() - t0);
        rebuilds += 10;
        small += s;
        large += l;
        state.SetIterationTime(s + l);
    }
    if (glance.Scale() != kv::Overview::Scale(100, 100)) {
        state.SkipWithError("the overview does not show the 100 x 100 map");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * Changes;
    state.counters["cell_10_us"] = small / n * 1e6;
    state.counters["cell_100_us"] = large / n * 1e6;
    state.counters["ratio"] = large / small;
    state.counters["rebuild_100_us"] = rebuild / rebuilds * 1e6;
    state.counters["rebuild_x_cell"] = (rebuild / rebuilds) / (large / n);
}
BENCHMARK(BM_MapOverviewCellChange)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
