// Opening the hardest maps the window accepts or refuses, 64 MiB at most:
// the eight property texts at 512 KiB (the fields show any length), each one
// unbroken word, with the longest description shown, also one word (the memo wraps
// such a word in time by its square); and a 64 MiB description of empty
// lines, which is refused. Each includes painting the window afterwards.
// peak_MiB is the memory the open takes beyond what the window held.
#include "../PeakMemory.h"
#include "hlavni.h"
#include "model/MapModel.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string HardestMap(bool refused) {
    if (refused) {
        return kvbench::EmptyLinesMap();
    }
    std::string bytes;
    for (const char* tag : {"name", "width", "height", "speed", "limit", "author", "min", "max"}) {
        bytes += "<" + std::string(tag) + ">" + std::string(512 * 1024, 'w') + "</" + tag + ">";
    }
    return bytes + "<description>" + std::string(32 * 1024 - 1, 'd') + "</description><x>";
}

void BM_OpenHardestMap(benchmark::State& state) {
    const bool refused = state.range(0) != 0;
    const auto dir =
        std::filesystem::temp_directory_path() / ("kv-bench-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "hardest.XML").string();
    std::ofstream(path, std::ios::binary) << HardestMap(refused);

    kv::ResetEditorState();
    std::size_t peak = 0;
    for (auto _ : state) {
        TForm1 form;
        form.show();
        QApplication::processEvents();
        kvbench::ResetPeakResident();
        const std::size_t before = kvbench::PeakResident();
        const auto t0 = std::chrono::steady_clock::now();
        try {
            form.LoadMap(QString::fromStdString(path));
        } catch (const std::exception&) {
        }
        form.repaint();
        QApplication::processEvents();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        peak = std::max(peak, kvbench::PeakResident() - before);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenHardestMap)
    ->ArgName("refused")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
