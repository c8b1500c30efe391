// Runs the built kvmap as a user runs it: through the shell.
#pragma once

#include "mapfile/MapFile.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>

namespace kvmaptest {

struct Outcome {
    int status;      // exit status; -1 when a signal ended it
    std::string out; // stdout and stderr together
};

// Runs a shell command line in which $K names the built kvmap.
inline Outcome Shell(const std::string& line) {
    const std::string command = "K='" KVMAP_PATH "'; " + line + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    Outcome run{-1, {}};
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        run.out.append(chunk, n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The one-line shell quote of a path.
inline std::string Q(const std::string& path) {
    return "'" + path + "'";
}

// `kvmap export` and `kvmap import`, the form chosen by the other file's
// extension.
inline Outcome Export(const std::string& map, const std::string& other) {
    return Shell("\"$K\" export " + Q(map) + " -o " + Q(other));
}

inline Outcome Import(const std::string& other, const std::string& map) {
    return Shell("\"$K\" import " + Q(other) + " -o " + Q(map));
}

// A map as the editor holds it, off the stack.
struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

// A map cleared the way the editor starts.
inline std::unique_ptr<Map> ClearedMap() {
    auto map = std::make_unique<Map>();
    kv::ClearMap(map->grid);
    return map;
}

// Every byte but "<", which ends a value when the file is read back.
inline std::string AllBytesBut0AndLess() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '<') {
            bytes.push_back(static_cast<char>(b));
        }
    }
    return bytes;
}

// A byte text of 1..max characters, none of them "<".
inline std::string RandomText(std::mt19937& rng, std::size_t max) {
    const std::string pool = AllBytesBut0AndLess();
    std::string text(1 + rng() % max, ' ');
    for (char& c : text) {
        c = pool[rng() % pool.size()];
    }
    return text;
}

// A full map: kinds of every byte value (mostly the four terrains; only those
// when `terrainsOnly`), armies of random names and counts, some of them on zed
// or with a count of 0, which the writer leaves out.
inline std::unique_ptr<Map> RandomMap(unsigned seed, bool terrainsOnly = false) {
    std::mt19937 rng(seed);
    auto map = ClearedMap();
    map->fields.width = "100";
    map->fields.height = "100";
    map->fields.name = RandomText(rng, 30);
    map->fields.description = {"first", "", RandomText(rng, 60)};
    for (int x = 1; x <= kv::GridMax; ++x) {
        for (int y = 1; y <= kv::GridMax; ++y) {
            kv::MapCell& cell = map->grid[x][y];
            const bool terrain = rng() % 2;
            cell.setKind(terrain || terrainsOnly ? 1 + rng() % 4 : rng() % 256);
            if (rng() % 3 == 0) {
                cell.unitName = RandomText(rng, kv::UnitName::Capacity);
                cell.setCount(rng() % 8 == 0 ? 0 : rng() % 65536);
            }
        }
    }
    return map;
}

// Every byte but "<" in the six free texts, the description and the army names.
inline std::unique_ptr<Map> AllBytesMap() {
    auto map = ClearedMap();
    const std::string bytes = AllBytesBut0AndLess();
    std::string reversed(bytes.rbegin(), bytes.rend());
    map->fields.name = bytes;
    map->fields.speed = bytes;
    map->fields.limit = reversed;
    map->fields.author = bytes;
    map->fields.min = reversed;
    map->fields.max = bytes;
    // Ascending or descending, no CR is followed by LF, so each stays one line.
    map->fields.description = {bytes, "", reversed};
    const int names = static_cast<int>((bytes.size() + 9) / 10);
    map->fields.width = std::to_string(names);
    map->fields.height = "1";
    for (int i = 0; i < names; ++i) {
        kv::MapCell& cell = map->grid[i + 1][1];
        cell.unitName = bytes.substr(static_cast<std::size_t>(i) * 10, 10);
        cell.setCount(i + 1);
    }
    return map;
}

} // namespace kvmaptest
