// Runs the built kvmap as a user runs it: through the shell.
#pragma once

#include "mapfile/MapFile.h"

#include <cstdio>
#include <memory>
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

} // namespace kvmaptest
