// Opening and saving a 100 x 100 map, each next to its physical limit timed in
// the same iterations: for opening, one read of the file's bytes plus a memchr
// scan for every "<"; for saving, one write of the same bytes. Both work in a
// tmpfs folder when there is one, where the flush that a safe save asks for
// costs nothing, so neither figure includes a disk flush.
#include "mapfile/MapFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

// A full-size map with every terrain and armies on a tenth of the cells.
std::unique_ptr<Map> SampleMap() {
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

std::filesystem::path BenchFolder() {
    const std::filesystem::path shm = "/dev/shm";
    const auto base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    auto dir = base / ("kv-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

double Seconds(Clock::duration d) {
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

void BM_OpenMap100(benchmark::State& state) {
    const auto map = SampleMap();
    const std::string bytes = kv::BuildMapFile(map->fields, map->grid);
    const auto dir = BenchFolder();
    const std::string path = (dir / "map.XML").string();
    kv::WriteFileSafely(path, bytes);
    auto into = std::make_unique<Map>();
    std::string buffer(bytes.size(), '\0');

    Compare(
        state,
        [&] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            ::close(fd);
            const char* p = buffer.data();
            const char* const end = p + got;
            std::size_t tags = 0;
            while (const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p))) {
                p = static_cast<const char*>(lt) + 1;
                ++tags;
            }
            benchmark::DoNotOptimize(tags);
        },
        [&] {
            kv::LoadMapFile(path, into->grid, into->fields);
            benchmark::DoNotOptimize(into->grid[100][100]);
        });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenMap100)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveMap100(benchmark::State& state) {
    const auto map = SampleMap();
    const std::string bytes = kv::BuildMapFile(map->fields, map->grid);
    const auto dir = BenchFolder();
    const std::string plain = (dir / "plain.XML").string();
    const std::string path = (dir / "map.XML").string();

    Compare(
        state,
        [&] {
            const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
            ::close(fd);
        },
        [&] { kv::SaveMapFile(path, map->fields, map->grid); });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveMap100)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
