// `kvmap import` of hostile files, each tens of MiB that no map can come from
// (or, for the tileset, a small map naming one large tileset many times): the
// run's time next to a plain read of the same bytes (read_limit_ms, x_limit),
// and the child's peak memory per byte of input (x_input; imports are bounded
// by 6 x the input + 100 MiB). KV_BENCH_KVMAP names another kvmap to measure,
// an older build say.
#include "BenchUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvbench::Clock;
using kvbench::Seconds;

// The variable wins whenever it is set, even to an empty value. Import puts the path between
// single quotes, so it must contain none itself.
std::string Kvmap() {
    const char* other = std::getenv("KV_BENCH_KVMAP");
    return other != nullptr ? other : KVMAP_PATH;
}

constexpr std::size_t Big = 48u << 20;

// Leaves the map element open, so each caller must add `</map>`. The inline tileset gives tile
// number 1 the kind 1, which is the number Layer writes in every cell.
std::string MapHead(int side) {
    const std::string n = std::to_string(side);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" "
           "orientation=\"orthogonal\" width=\"" +
           n + "\" height=\"" + n +
           "\" tilewidth=\"20\" tileheight=\"20\" infinite=\"0\">\n"
           " <tileset firstgid=\"1\" name=\"t\"><tile id=\"0\"><properties>"
           "<property name=\"kind\" value=\"1\"/></properties></tile></tileset>\n";
}

// A side of 2 gives the cells "1,1,1,1". The side should equal the one passed to MapHead.
std::string Layer(int side) {
    std::string csv;
    for (int i = 0; i < side * side; ++i) {
        csv += i == 0 ? "1" : ",1";
    }
    return " <layer width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
           "\"><data encoding=\"csv\">" + csv + "</data></layer>\n";
}

// Repeats `piece` until `out` holds about `size` bytes.
void Fill(std::string& out, const std::string& piece, std::size_t size) {
    // The size counts what `out` already holds, and the last piece may overshoot it. An empty
    // piece would loop forever.
    while (out.size() < size) {
        out += piece;
    }
}

struct Hostile {
    const char* name;
    const char* extension;
    // Writes the input into the folder, named "in" + extension; returns its
    // size with what it names.
    std::function<std::size_t(const std::filesystem::path&)> make;
};

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the child process opens it.
std::size_t Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes.size();
}

// Built once and kept, so references to its entries stay valid. An entry's position is the
// benchmark's argument.
const std::vector<Hostile>& Cases() {
    static const std::vector<Hostile> cases = {
        {"description of line breaks", ".tmx",
         [](const std::filesystem::path& dir) {
             std::string tmx = MapHead(2) + " <properties><property name=\"description\">";
             tmx.append(Big, '\n');
             return Write(dir / "in.tmx",
                          tmx + "</property></properties>\n" + Layer(2) + "</map>\n");
         }},
        {"layers", ".tmx",
         [](const std::filesystem::path& dir) {
             std::string tmx = MapHead(1);
             // A layer of one cell takes 67 bytes, so this makes about 750,000 layers.
             Fill(tmx, Layer(1), Big);
             return Write(dir / "in.tmx", tmx + "</map>\n");
         }},
        {"properties", ".tmx",
         [](const std::filesystem::path& dir) {
             std::string tmx = MapHead(2) + " <properties>";
             // The first half is about 108,000 properties with long values; the next call
             // continues to the full size with some 870,000 short ones.
             Fill(tmx, "<property name=\"other\" value=\"" + std::string(200, 'x') + "\"/>",
                  Big / 2);
             Fill(tmx, "<property name=\"p\" value=\"\"/>", Big);
             return Write(dir / "in.tmx", tmx + "</properties>\n" + Layer(2) + "</map>\n");
         }},
        {"armies", ".tmx",
         [](const std::filesystem::path& dir) {
             // The names p0 to p99 differ within an object, so none replaces another there. At
             // about 3.2 KB an object, the file holds some 15,500 armies, all at the same point.
             std::string props;
             for (int i = 0; i < 100; ++i) {
                 props += "<property name=\"p" + std::to_string(i) + "\" value=\"v\"/>";
             }
             std::string tmx = MapHead(100) + Layer(100) + " <objectgroup name=\"armies\">";
             Fill(tmx, "<object x=\"1\" y=\"1\"><properties>" + props + "</properties></object>",
                  Big);
             return Write(dir / "in.tmx", tmx + "</objectgroup>\n</map>\n");
         }},
        {"one tileset named 100 times", ".tmx",
         [](const std::filesystem::path& dir) {
             std::string tsx = "<tileset name=\"t\">";
             Fill(tsx, "<tile id=\"1\"><!-- " + std::string(200, 'x') + " --></tile>", Big / 2);
             const std::size_t tsxBytes = Write(dir / "big.tsx", tsx + "</tileset>\n");
             std::string tmx = MapHead(2);
             // The numbers run from 2 to 101, because MapHead's own tileset already has 1.
             for (int i = 0; i < 100; ++i) {
                 tmx +=
                     " <tileset firstgid=\"" + std::to_string(2 + i) + "\" source=\"big.tsx\"/>\n";
             }
             // The tileset counts once in the size, however often it is named. A reader keeping a
             // copy of its text for each name would show up as nearly 100 times the input.
             return tsxBytes + Write(dir / "in.tmx", tmx + Layer(2) + "</map>\n");
         }},
        {"entity bomb", ".tmx",
         [](const std::filesystem::path& dir) {
             // The document type must stand between the XML declaration and the root element, so
             // MapHead's own declaration is cut off and its text taken from `<map` on.
             std::string tmx = "<?xml version=\"1.0\"?>\n<!DOCTYPE map [<!ENTITY a \"" +
                               std::string(4000, 'x') + "\">]>\n" +
                               MapHead(2).substr(MapHead(2).find("<map")) +
                               " <properties><property name=\"description\">";
             // The file stays at 100 KiB, but its more than 32,000 references would expand to
             // about 130 MB.
             Fill(tmx, "&a;", 100u << 10);
             return Write(dir / "in.tmx",
                          tmx + "</property></properties>\n" + Layer(2) + "</map>\n");
         }},
        {"JSON description of empty lines", ".json",
         [](const std::filesystem::path& dir) {
             std::string json = "{\"name\": \"\", \"width\": \"1\", \"height\": \"1\", \"speed\": "
                                "\"3\", \"limit\": \"4\", \"author\": \"\", \"min\": \"0\", "
                                "\"max\": \"100\", \"cells\": [[1]], \"armies\": [], "
                                "\"description\": [\"\"";
             // The description comes last, with its array still open, so the filling can go on
             // inside it: three bytes a line, about 16.7 million empty lines.
             Fill(json, ",\"\"", Big);
             return Write(dir / "in.json", json + "]}\n");
         }},
        {"JSON cells", ".json",
         [](const std::filesystem::path& dir) {
             std::string json = "{\"cells\": [[1";
             // One row of about 25 million cells, two bytes each.
             Fill(json, ",1", Big);
             return Write(dir / "in.json", json + "]]}\n");
         }},
    };
    return cases;
}

// The defaults stand for a run that could not be measured.
struct Run {
    int status = -1;
    std::size_t peakBytes = 0;
};

// kvmap import IN -o OUT, its output dropped, its status and peak memory as
// scripts/peak-rss reports them: measured apart from this process.
Run Import(const std::string& in, const std::string& out) {
    const std::string command =
        "'" KV_PEAK_RSS "' '" + Kvmap() + "' import '" + in + "' -o '" + out + "'";
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    unsigned long long peak = 0;
    // Both numbers must be read; a status without its peak is set back to -1 so that it does not
    // pass for a measured run.
    if (std::fscanf(pipe, "%d %llu", &run.status, &peak) != 2) {
        run.status = -1;
    }
    ::pclose(pipe);
    run.peakBytes = static_cast<std::size_t>(peak);
    return run;
}

// The limit: the input's bytes read and looked at once, in this process.
void ReadAll(const std::filesystem::path& dir) {
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = kv::ReadFileBytes(entry.path().string());
        seen += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '<'));
    }
    benchmark::DoNotOptimize(seen);
}

void BM_ImportHostile(benchmark::State& state) {
    const Hostile& c = Cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.name);
    // The inputs get a folder of their own because ReadAll reads every file in it; the output goes
    // one level up.
    const auto dir = kvbench::BenchFolder() / "import";
    std::filesystem::create_directories(dir);
    const std::size_t inputBytes = c.make(dir);
    const std::string in = (dir / (std::string("in") + c.extension)).string();
    const std::string out = (kvbench::BenchFolder() / "out.XML").string();
    double limitTotal = 0;
    double workTotal = 0;
    Run run;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ReadAll(dir);
        const auto t1 = Clock::now();
        run = Import(in, out);
        const auto t2 = Clock::now();
        limitTotal += Seconds(t1 - t0);
        workTotal += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
        // Removing a file that does not exist is no error, so an import that wrote nothing passes
        // here too.
        std::filesystem::remove(out);
    }
    state.counters["read_limit_ms"] = limitTotal / static_cast<double>(state.iterations()) * 1e3;
    state.counters["x_limit"] = workTotal / limitTotal;
    state.counters["input_MiB"] = static_cast<double>(inputBytes) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(run.peakBytes) / (1 << 20);
    // The fixed 100 MiB of the bound counts here as well: at 48 MiB of input the bound allows a
    // ratio of about 8, and at the entity bomb's 100 KiB about 1030.
    state.counters["x_input"] =
        static_cast<double>(run.peakBytes) / static_cast<double>(inputBytes);
    state.counters["status"] = run.status;
    // Clears the inputs too, or a leftover big.tsx would be read into the next case's limit.
    std::filesystem::remove_all(kvbench::BenchFolder());
}
// The range must match the eight entries of Cases, since the index is not checked.
BENCHMARK(BM_ImportHostile)
    ->DenseRange(0, 7)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
