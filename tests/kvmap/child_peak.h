// The peak memory of one run of kvmap, measured apart from this process.
#pragma once

#include "kvmap_test_util.h"

#include <cstddef>
#include <sstream>
#include <string>

namespace kvmaptest {

struct PeakRun {
    int status = -1;
    std::size_t peakBytes = 0;
};

// `kvmap ARGS` (its output dropped), its status and peak resident memory as
// scripts/peak-rss reports them: measured apart from this process, which may
// have just made a file of 40 MiB.
inline PeakRun KvmapPeak(const std::string& args) {
    const Outcome run = Shell("'" KV_PEAK_RSS "' \"$K\" " + args);
    PeakRun peak;
    std::istringstream(run.out) >> peak.status >> peak.peakBytes;
    return peak;
}

} // namespace kvmaptest
