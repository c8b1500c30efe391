// What the core's benchmarks share: a full sample map, a folder in memory,
// and the timing of a piece of work next to its limit.
#pragma once

#include "mapfile/MapFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kvbench {

using Clock = std::chrono::steady_clock;

struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

// A full-size map with every terrain and armies on a tenth of the cells.
inline std::unique_ptr<Map> SampleMap() {
    auto map = std::make_unique<Map>();
    kv::ClearMap(map->grid);
    map->fields.width = "100";
    map->fields.height = "100";
    map->fields.description = {"Sample", "map"};
    std::mt19937 rng(7);
    for (int x = 1; x <= kv::GridMax; ++x) {
        for (int y = 1; y <= kv::GridMax; ++y) {
            kv::MapCell& c = map->grid[x][y];
            c.setKind(1 + rng() % 4);
            if (rng() % 10 == 0) {
                c.unitName = "Mravenec";
                c.setCount(1 + rng() % 1000);
            }
        }
    }
    return map;
}

inline std::filesystem::path BenchFolder() {
    const std::filesystem::path shm = "/dev/shm";
    const auto base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    auto dir = base / ("kv-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs a program to its end, its output thrown away.
inline void Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawn(&child, args[0], &quiet, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    if (failed != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
        throw std::runtime_error("cannot run " + argv[0]);
    }
}

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Times the limit and the work in turn in every iteration, so both see the
// same machine; the benchmark's own time is the work's.
template <class Limit, class Work>
void Compare(benchmark::State& state, const Limit& limit, const Work& work) {
    double workTotal = 0;
    double limitTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        limit();
        const auto t1 = Clock::now();
        work();
        const auto t2 = Clock::now();
        limitTotal += Seconds(t1 - t0);
        workTotal += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    state.counters["limit_us"] = limitTotal / static_cast<double>(state.iterations()) * 1e6;
    state.counters["x_limit"] = workTotal / limitTotal;
}

} // namespace kvbench
