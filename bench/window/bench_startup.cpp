// Start-up: from starting the process to its first painted window, for the
// editor and for an empty Qt main window, each started afresh every
// iteration, alternately, so both see the same machine. The empty window is
// the limit: loading Qt, connecting to the platform and painting one window
// cannot be avoided. Each program reports the moment of its first paint.
// "ratio" is the median of the ratios of each pair of runs, which the load
// of other processes on the machine moves least.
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

// Seconds from spawning `path` to its first painted window; throws unless
// it reports one and ends with status 0.
double StartUp(const char* path) {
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
    char* argv[] = {const_cast<char*>(path), nullptr};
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
    return static_cast<double>(std::stoll(report) - start) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StartupToFirstWindow(benchmark::State& state) {
    std::vector<double> editor, empty, ratio;
    try {
        StartUp(KV_EDITOR_LAUNCH); // libraries and fonts into the caches
        StartUp(KV_EMPTY_WINDOW);
        for (auto _ : state) {
            editor.push_back(StartUp(KV_EDITOR_LAUNCH));
            empty.push_back(StartUp(KV_EMPTY_WINDOW));
            ratio.push_back(editor.back() / empty.back());
            state.SetIterationTime(editor.back());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["editor_ms"] = Median(editor) * 1e3;
    state.counters["empty_ms"] = Median(empty) * 1e3;
    state.counters["ratio"] = Median(ratio);
    // Which platform both ran on: connecting to an X server is part of both.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    state.SetLabel(platform != nullptr && *platform != '\0'
                       ? std::string(platform)
                       : std::string("xcb on DISPLAY=") + (display != nullptr ? display : ""));
}
BENCHMARK(BM_StartupToFirstWindow)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
