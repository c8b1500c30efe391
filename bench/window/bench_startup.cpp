// Start-up: from starting the process to its first painted window, for the
// editor and for an empty Qt main window, each started afresh every
// iteration, alternately, so both see the same machine. The empty window is
// the limit: loading Qt, connecting to the platform and painting one window
// cannot be avoided. Each program reports the moment of its first paint.
// "ratio" is the median of the ratios of each pair of runs, which the load
// of other processes on the machine moves least.
//
// Each program also reports its resident memory at that moment: the
// editor's at start-up ("editor_resident_mib") and with a 100 x 100 map
// named on its command line ("editor_map_resident_mib", a third program
// started each iteration), against the empty window's
// ("empty_resident_mib"); "resident_ratio" and "resident_map_ratio" are
// their medians over the empty window's.
#include "../BenchUtil.h"
#include "mapfile/MapFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Shown {
    double seconds;     // from spawning to the first painted window
    double residentMib; // the process's resident memory then
};

// Starts `path` (with `arg`, if given) and reads its report of the first
// painted window; throws unless it reports one and ends with status 0.
Shown StartUp(const char* path, const char* arg = nullptr) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, out[1], 1);
    posix_spawn_file_actions_addclose(&io, out[0]);
    posix_spawn_file_actions_addclose(&io, out[1]);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(arg), nullptr};
    const long long start = MonotonicNs();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, path, &io, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&io);
    close(out[1]);
    std::string report;
    char buffer[64];
    for (ssize_t n; err == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            report.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    if (err != 0) {
        throw std::runtime_error(std::string("cannot start ") + path);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
        throw std::runtime_error(std::string(path) + " failed");
    }
    std::size_t end = 0;
    const long long shown = std::stoll(report, &end);
    const long long kb = std::stoll(report.substr(end));
    return {static_cast<double>(shown - start) * 1e-9, static_cast<double>(kb) / 1024.0};
}

// A 100 x 100 map file in a folder of its own, gone with the object.
struct LargeMapFile {
    LargeMapFile() {
        char name[] = "/tmp/kv-bench-startup-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        dir = name;
        path = dir + "/large.XML";
        const auto map = kvbench::SampleMap();
        kv::SaveMapFile(path, map->fields, map->grid);
    }
    ~LargeMapFile() {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, path;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StartupToFirstWindow(benchmark::State& state) {
    std::vector<double> editor, empty, ratio;
    std::vector<double> editorMib, mapMib, emptyMib, mibRatio, mapMibRatio;
    try {
        const LargeMapFile map;
        StartUp(KV_EDITOR_LAUNCH); // libraries and fonts into the caches
        StartUp(KV_EMPTY_WINDOW);
        for (auto _ : state) {
            const Shown e = StartUp(KV_EDITOR_LAUNCH);
            const Shown b = StartUp(KV_EMPTY_WINDOW);
            const Shown m = StartUp(KV_EDITOR_LAUNCH, map.path.c_str());
            editor.push_back(e.seconds);
            empty.push_back(b.seconds);
            ratio.push_back(e.seconds / b.seconds);
            editorMib.push_back(e.residentMib);
            mapMib.push_back(m.residentMib);
            emptyMib.push_back(b.residentMib);
            mibRatio.push_back(e.residentMib / b.residentMib);
            mapMibRatio.push_back(m.residentMib / b.residentMib);
            state.SetIterationTime(e.seconds);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["editor_ms"] = Median(editor) * 1e3;
    state.counters["empty_ms"] = Median(empty) * 1e3;
    state.counters["ratio"] = Median(ratio);
    state.counters["editor_resident_mib"] = Median(editorMib);
    state.counters["editor_map_resident_mib"] = Median(mapMib);
    state.counters["empty_resident_mib"] = Median(emptyMib);
    state.counters["resident_ratio"] = Median(mibRatio);
    state.counters["resident_map_ratio"] = Median(mapMibRatio);
    // Which platform both ran on: connecting to an X server is part of both.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    state.SetLabel(platform != nullptr && *platform != '\0'
                       ? std::string(platform)
                       : std::string("xcb on DISPLAY=") + (display != nullptr ? display : ""));
}
BENCHMARK(BM_StartupToFirstWindow)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
