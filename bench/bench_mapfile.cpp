// Opening and saving map files, each next to its physical limit timed in the
// same iterations: for opening, one read of the file's bytes plus a memchr
// scan for every "<"; for saving, the bare safe-save sequence (a temporary
// file, one write, fsync, rename). They work in a tmpfs folder when there is
// one, where fsync costs nothing, so no figure includes a disk flush.
#include "BenchUtil.h"
#include "PeakMemory.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

using kvbench::BenchFolder;
using kvbench::Compare;
using kvbench::Map;
using kvbench::SampleMap;

// The limit of opening: the file read whole into a buffer of its size, and
// one memchr scan for every "<".
void ReadAndScan(const std::string& path, std::string& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const char* p = buffer.data();
    const char* const end = p + got;
    std::size_t tags = 0;
    while (const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p))) {
        p = static_cast<const char*>(lt) + 1;
        ++tags;
    }
    benchmark::DoNotOptimize(tags);
}

void BM_OpenMap100(benchmark::State& state) {
    const auto map = SampleMap();
    const std::string bytes = kv::BuildMapFile(map->fields, map->grid);
    const auto dir = BenchFolder();
    const std::string path = (dir / "map.XML").string();
    kv::WriteFileSafely(path, bytes);
    auto into = std::make_unique<Map>();
    std::string buffer(bytes.size(), '\0');

    Compare(
        state, [&] { ReadAndScan(path, buffer); },
        [&] {
            kv::LoadMapFile(path, into->grid, into->fields);
            benchmark::DoNotOptimize(into->grid[100][100]);
        });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenMap100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The limit of a safe save: a new temporary file, one write, fsync, rename.
void BareSafeSave(const std::string& temporary, const std::string& path, std::string_view bytes) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    benchmark::DoNotOptimize(::fsync(fd));
    ::close(fd);
    benchmark::DoNotOptimize(::rename(temporary.c_str(), path.c_str()));
}

// Saving a map: building its bytes and writing them safely (range 1), or the
// safe write of bytes already built (range 0), against the bare sequence.
void BM_SaveMap100(benchmark::State& state) {
    const auto map = SampleMap();
    const std::string bytes = kv::BuildMapFile(map->fields, map->grid);
    const auto dir = BenchFolder();
    const std::string bare = (dir / "bare.XML").string();
    const std::string temporary = (dir / ".bare.XML~").string();
    const std::string path = (dir / "map.XML").string();
    const bool build = state.range(0) != 0;

    Compare(
        state, [&] { BareSafeSave(temporary, bare, bytes); },
        [&] {
            if (build) {
                kv::SaveMapFile(path, map->fields, map->grid);
            } else {
                kv::WriteFileSafely(path, bytes);
            }
        });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveMap100)
    ->ArgName("build")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The safe write of 1 MiB and of 64 MiB (the largest map file) against the
// bare sequence on the same bytes: what the writer does beyond it (resolving
// the target in its folder, the unnamed file given a name, the look for stale
// temporaries, the folder's fsync) costs the same for every save, so it
// shows at 1 MiB and vanishes at 64 MiB.
void BM_SaveBytes(benchmark::State& state) {
    const std::string bytes(static_cast<std::size_t>(state.range(0)) << 20, 'm');
    const auto dir = BenchFolder();
    const std::string bare = (dir / "bare.XML").string();
    const std::string temporary = (dir / ".bare.XML~").string();
    const std::string path = (dir / "map.XML").string();
    Compare(
        state, [&] { BareSafeSave(temporary, bare, bytes); },
        [&] { kv::WriteFileSafely(path, bytes); });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveBytes)
    ->ArgName("MiB")
    ->Arg(1)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The worst files within the reader's limit: a description of 32 million
// empty lines, and nothing but "<". Opened as the editor's core and as
// `kvmap check` read them, against reading the file and scanning it once;
// peak_MiB is the memory they take beyond the file's own bytes.
std::string WorstCase(int which) {
    return which == 1 ? std::string(kv::MaxMapFileBytes, '<') : kvbench::EmptyLinesMap();
}

void OpenWorstCase(benchmark::State& state, bool check) {
    const auto dir = BenchFolder();
    const std::string path = (dir / "worst.XML").string();
    {
        const std::string bytes = WorstCase(static_cast<int>(state.range(0)));
        kv::WriteFileSafely(path, bytes);
    }
    auto into = std::make_unique<Map>();
    std::string buffer(kv::MaxMapFileBytes, '\0');
    std::size_t peak = 0;
    Compare(
        state, [&] { ReadAndScan(path, buffer); },
        [&] {
            kvbench::ResetPeakResident();
            const std::size_t before = kvbench::PeakResident();
            if (check) {
                auto findings = kv::CheckMapBytes(kv::ReadFileBytes(path));
                benchmark::DoNotOptimize(findings);
            } else {
                try {
                    kv::LoadMapFile(path, into->grid, into->fields);
                } catch (const kv::KvError&) {
                }
                benchmark::DoNotOptimize(into->fields.description.size());
            }
            peak = std::max(peak, kvbench::PeakResident() - before);
        });
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    std::filesystem::remove_all(dir);
}

void BM_OpenWorstCase(benchmark::State& state) {
    OpenWorstCase(state, false);
}
BENCHMARK(BM_OpenWorstCase)
    ->ArgName("lt_flood")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CheckWorstCase(benchmark::State& state) {
    OpenWorstCase(state, true);
}
BENCHMARK(BM_CheckWorstCase)
    ->ArgName("lt_flood")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
