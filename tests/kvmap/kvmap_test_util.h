// Runs the built kvmap as a user runs it: through the shell. The maps it is
// given are made as the interop library's tests make theirs.
#pragma once

#include "interop_test_util.h"

#include <cstdio>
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

// The same, saving the map whatever import reads past (the Tiled fixtures
// hold a layer of notes beside the armies).
inline Outcome ImportLenient(const std::string& other, const std::string& map) {
    return Shell("\"$K\" import " + Q(other) + " -o " + Q(map) + " --lenient");
}

} // namespace kvmaptest
