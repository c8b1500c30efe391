// Helpers shared by the map file tests and kvmap's.
#pragma once

#include "mapfile/MapFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

constexpr uid_t Nobody = 65534;

// Runs `body` in a forked child and returns its exit status; the child's
// limits, identity and mounts never reach the test process. Failures the
// child's gtest checks report are printed by the child.
template <class Body> int InChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 250;
        try {
            code = body();
        } catch (...) {
            code = 251;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 252;
}

// Runs `body` in a child process as nobody: without root's uid every
// capability is gone, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER
// included.
template <class Body> int AsNobody(Body body) {
    return InChild([&] {
        const bool dropped = ::setgroups(0, nullptr) == 0 &&
                             ::setresgid(Nobody, Nobody, Nobody) == 0 &&
                             ::setresuid(Nobody, Nobody, Nobody) == 0;
        return dropped ? body() : 254;
    });
}

// A grid of its own, on the heap, cleared the way the editor starts.
struct GridBox {
    kv::Grid g;
};
inline std::unique_ptr<GridBox> NewGrid() {
    auto box = std::make_unique<GridBox>();
    kv::ClearMap(box->g);
    return box;
}

inline kv::MapFields SizedFields(const std::string& width, const std::string& height) {
    kv::MapFields f;
    f.width = width;
    f.height = height;
    return f;
}

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void Spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file of tests/data, byte for byte. A missing one throws: an empty text
// would pass for a map.
inline std::string DataFile(const std::string& name) {
    const std::filesystem::path p = std::filesystem::path(KV_TEST_DATA) / name;
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        throw std::runtime_error("no test data file " + p.string());
    }
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::size_t Entries(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

// A fresh, empty folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvmap-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::size_t Entries() const { return kvtest::Entries(path_); }

private:
    std::filesystem::path path_;
};

} // namespace kvtest
