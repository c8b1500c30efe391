// What the benchmarks of opening share: the process's peak memory, and the
// map file that costs the reader most per byte.
#pragma once

#include "mapfile/MapFile.h"

#include <cstddef>
#include <fstream>
#include <string>

namespace kvbench {

// Peak resident memory since the last ResetPeakResident, in bytes.
inline std::size_t PeakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

inline void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A description of some 33 million empty lines, as large as a map file may be.
inline std::string EmptyLinesMap() {
    std::string bytes = "<description>";
    bytes.reserve(kv::MaxMapFileBytes);
    while (bytes.size() + 2 + 18 <= kv::MaxMapFileBytes) {
        bytes += "\r\n";
    }
    return bytes + "</description><x>";
}

} // namespace kvbench
