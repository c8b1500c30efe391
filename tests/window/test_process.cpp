// The editor's process as started from its binary.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The signals the process ignores, from /proc; 0 until it can be read.
unsigned long long IgnoredSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigIgn:")) {
            return std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return 0;
}

} // namespace

// A file-size limit must fail a save with "Disk full"; its signal would end
// the editor and lose the map.
TEST(EditorProcess, IgnoresTheFileSizeSignal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(KV_EDITOR_PATH, KV_EDITOR_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const unsigned long long bit = 1ull << (SIGXFSZ - 1);
    bool ignored = false;
    for (int i = 0; i < 500 && !ignored; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ignored = (IgnoredSignals(pid) & bit) != 0;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(ignored);
}
