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

// `kvmap ARGS` (its output dropped) as the child of a small Python process
// that reports its status and peak resident memory. A child of this process
// would start with this process's peak as its own (fork copies the mark, exec
// keeps it), and a test process that has just made a file of 40 MiB is large.
inline PeakRun KvmapPeak(const std::string& args) {
    const Outcome run =
        Shell("python3 -c 'import os, sys\n"
              "pid = os.fork()\n"
              "if pid == 0:\n"
              "    null = os.open(os.devnull, os.O_WRONLY)\n"
              "    os.dup2(null, 1)\n"
              "    os.dup2(null, 2)\n"
              "    os.execv(sys.argv[1], sys.argv[1:])\n"
              "_, status, usage = os.wait4(pid, 0)\n"
              "print(os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024)' \"$K\" " +
              args);
    PeakRun peak;
    std::istringstream(run.out) >> peak.status >> peak.peakBytes;
    return peak;
}

} // namespace kvmaptest
