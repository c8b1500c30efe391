// kvmap's start-up, whole processes: `kvmap --version`, and the commands that
// draw nothing on a 100 x 100 map, each against a C program that reads the
// same file, the two started in turn in every iteration.
#include "BenchUtil.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs a program to its end, its output thrown away.
void Run(const std::vector<std::string>& argv) {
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

enum Verb { Version, Check, Diff, Normalize, Export };

void BM_KvmapStart(benchmark::State& state) {
    const auto dir = kvbench::BenchFolder();
    const auto map = kvbench::SampleMap();
    map->fields.description = {};
    const std::string file = (dir / "map.XML").string();
    kv::SaveMapFile(file, map->fields, map->grid);
    const std::string out = (dir / "out").string();
    std::vector<std::string> kvmap;
    switch (static_cast<Verb>(state.range(0))) {
    case Version:
        kvmap = {KVMAP_PATH, "--version"};
        break;
    case Check:
        kvmap = {KVMAP_PATH, "check", file};
        break;
    case Diff:
        kvmap = {KVMAP_PATH, "diff", file, file};
        break;
    case Normalize:
        kvmap = {KVMAP_PATH, "normalize", file, "-o", out + ".XML"};
        break;
    case Export:
        kvmap = {KVMAP_PATH, "export", file, "-o", out + ".json"};
        break;
    }
    kvbench::Compare(
        state,
        [&] {
            Run({KV_READ_FILE, file});
        },
        [&] { Run(kvmap); });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KvmapStart)
    ->ArgName("verb")
    ->Arg(Version)
    ->Arg(Check)
    ->Arg(Diff)
    ->Arg(Normalize)
    ->Arg(Export)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
