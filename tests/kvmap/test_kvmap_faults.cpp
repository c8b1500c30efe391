// kvmap against a hostile file system, run as a user runs it: a full disk, a
// file-size limit, pipes and devices, loops of links, names that are no text.
// The file that was there always survives a failed save, and the failure is
// reported, never a success.
#include "kvmap_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::Shell;
using kvtest::Entries;
using kvtest::Slurp;
using kvtest::Spit;

class KvmapFaults : public ::testing::Test {
protected:
    void SetUp() override {
        const auto grid = kvtest::NewGrid();
        map_ = kv::BuildMapFile(kvtest::SizedFields("100", "100"), grid->g); // 479,346 bytes
        small_ = kv::BuildMapFile(kvtest::SizedFields("10", "10"), grid->g); // 4,864 bytes
        Spit(In(), small_);
    }

    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string In() const { return Path("in.XML"); }

    kvtest::TempDir dir_;
    std::string map_;
    std::string small_;
};

} // namespace

// On a full disk every save fails with "Disk full" and the old file stays;
// small maps once left it empty with exit status 0.
TEST_F(KvmapFaults, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
    const std::string disk = Path("disk");
    std::filesystem::create_directory(disk);
    const std::string old = "<name>the old map</name>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A 64 KiB file system of the child's own, gone when it ends.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("kvtest", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(240);
        }
        Spit(disk + "/map.XML", old);
        Shell("cat /dev/zero > " + Q(disk + "/fill"));
        for (const char* command : {"normalize", "render"}) {
            const Outcome run = Shell(std::string("\"$K\" ") + command + " " + Q(In()) + " -o " +
                                      Q(disk + "/map.XML"));
            EXPECT_EQ(run.status, 1) << command;
            EXPECT_NE(run.out.find("Disk full"), std::string::npos) << run.out;
            EXPECT_EQ(Slurp(disk + "/map.XML"), old) << command;
            EXPECT_EQ(Entries(disk), 2u) << command;
        }
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 240) {
        GTEST_SKIP() << "a private mount needs root";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Under a file-size limit the save fails with "Disk full"; the limit's
// signal once ended kvmap without a word.
TEST_F(KvmapFaults, AFileSizeLimitFailsTheSaveWithAMessage) {
    Spit(Path("map.XML"), "old");
    Spit(Path("big.XML"), map_);
    for (const char* command : {"normalize", "render"}) {
        const Outcome run = Shell("ulimit -f 64; \"$K\" " + std::string(command) + " " +
                                  Q(Path("big.XML")) + " -o " + Q(Path("map.XML")));
        EXPECT_EQ(run.status, 1) << command << ": " << run.out;
        EXPECT_NE(run.out.find("Disk full"), std::string::npos) << run.out;
        EXPECT_EQ(Slurp(Path("map.XML")), "old");
    }
    EXPECT_EQ(dir_.Entries(), 3u);
}

// Pipes, devices and loops of links are neither read nor replaced; a pipe
// without a writer once blocked `check` for ever.
TEST_F(KvmapFaults, PipesDevicesAndLoopsAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0666), 0);
    const bool device = ::mknod(Path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    std::filesystem::create_symlink("loop", Path("loop"));
    std::vector<std::string> targets = {Path("fifo"), Path("loop")};
    if (device) {
        targets.push_back(Path("null"));
    }
    const std::size_t entries = dir_.Entries();
    for (const auto& target : targets) {
        struct stat before {};
        ::lstat(target.c_str(), &before);
        const Outcome check = Shell("timeout 10 \"$K\" check " + Q(target));
        EXPECT_EQ(check.status, 1) << target << ": " << check.out;
        for (const char* command : {"normalize", "render"}) {
            const Outcome save = Shell("timeout 10 \"$K\" " + std::string(command) + " " + Q(In()) +
                                       " -o " + Q(target));
            EXPECT_EQ(save.status, 1) << target << ": " << save.out;
        }
        struct stat after {};
        ::lstat(target.c_str(), &after);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << target;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << target;
    }
    EXPECT_EQ(dir_.Entries(), entries);
}

// A name that is no valid UTF-8 is written as it is, never as the name a
// lossy decode makes of it, which may be another, existing file.
TEST_F(KvmapFaults, NamesThatAreNoTextAreUsedAsTheyAre) {
    const std::string raw = Path("mapa\x9a.XML");
    const std::string decoy = Path("mapa\xEF\xBF\xBD.XML");
    Spit(decoy, "decoy");
    const Outcome run = Shell("\"$K\" normalize " + Q(In()) + " -o " + Q(raw));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Slurp(raw), small_);
    EXPECT_EQ(Slurp(decoy), "decoy");
    EXPECT_EQ(Shell("\"$K\" check " + Q(raw)).status, 0);
}
