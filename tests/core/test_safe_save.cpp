// The safe save against a hostile folder and a hard kill: links planted by
// other users in shared folders never choose what a save replaces, a save
// killed at any moment leaves the old or the new file whole, and what killed
// saves left behind goes with the next save, while nothing a running save
// holds does.
#include "map_test_util.h"

#include "mapfile/MapFileIo.h"
#include "model/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kvtest::InChild;
using kvtest::Nobody;
using kvtest::Slurp;
using kvtest::Spit;
using kvtest::TempDir;

namespace {

constexpr int NotRoot = 240;

std::string SaveError(const std::string& path, std::string_view bytes) {
    try {
        kv::WriteFileSafely(path, bytes);
        return {};
    } catch (const kv::KvError& e) {
        return e.what();
    }
}

// The fallback for file systems without unnamed files, on for one scope.
struct NamedTemporaries {
    explicit NamedTemporaries(bool on) { kv::UseNamedTemporariesForTesting(on); }
    ~NamedTemporaries() { kv::UseNamedTemporariesForTesting(false); }
    NamedTemporaries(const NamedTemporaries&) = delete;
    NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` as `uid` in a child (root stays root); NotRoot when the test
// process cannot change its identity.
template <class Body> int As(uid_t uid, Body body) {
    return InChild([&] {
        if (::geteuid() != 0) {
            return NotRoot;
        }
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0)) {
            return NotRoot;
        }
        return body();
    });
}

const std::string Refused =
    "Cil je symbolicky odkaz jineho uzivatele ve sdilene slozce, mapu do nej nelze ulozit!";

} // namespace

// A root save into a shared folder such as /tmp: a link another user planted
// there must not decide which file is replaced; the rule is the kernel's
// protected-symlinks rule, at every hop, whatever the system's setting.
TEST(SafeSave, PlantedLinksInSharedFoldersAreNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's link needs root";
    }
    constexpr uid_t Other = 12345;
    struct Link {
        const char* name; // in the test's folder
        const char* to;
        uid_t owner;
    };
    const struct {
        const char* what;
        mode_t sharedMode;
        uid_t sharedOwner;
        std::vector<Link> links; // the first is saved to
        uid_t saver;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky world-writable folder",
         01777,
         0,
         {{"S/out.png", "../V/victim", Nobody}},
         0,
         false},
        {"the saver's own link", 01777, 0, {{"S/out.png", "../V/victim", 0}}, 0, true},
        {"a link of the folder's owner",
         01777,
         Nobody,
         {{"S/out.png", "../V/victim", Nobody}},
         0,
         true},
        {"a world-writable folder that is not sticky",
         0777,
         0,
         {{"S/out.png", "../V/victim", Nobody}},
         0,
         true},
        {"a sticky folder only its owner may write",
         01755,
         0,
         {{"S/out.png", "../V/victim", Nobody}},
         0,
         true},
        {"the saver's link to another user's link",
         01777,
         0,
         {{"S/out.png", "hop", 0}, {"S/hop", "../V/victim", Nobody}},
         0,
         false},
        {"a link from a private folder to another user's link in a shared one",
         01777,
         0,
         {{"P/out.png", "../S/hop", 0}, {"S/hop", "../V/victim", Nobody}},
         0,
         false},
        {"a chain of the saver's links, one absolute",
         01777,
         0,
         {{"S/out.png", "hop", 0}, {"S/hop", "@V/victim", 0}},
         0,
         true},
        {"a saver who is not root, the link the folder owner's",
         01777,
         0,
         {{"S/out.png", "../V/victim", 0}},
         Nobody,
         true},
        {"a saver who is not root, a third user's link",
         01777,
         0,
         {{"S/out.png", "../V/victim", Other}},
         Nobody,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        for (const char* folder : {"S", "P", "V"}) {
            std::filesystem::create_directory(dir.path() / folder);
        }
        ::chmod((dir / "S").c_str(), c.sharedMode);
        ::chown((dir / "S").c_str(), c.sharedOwner, c.sharedOwner);
        ::chmod((dir / "V").c_str(), 0777);
        const std::string victim = dir / "V/victim";
        Spit(victim, "victim");
        ::chown(victim.c_str(), c.saver, c.saver);
        ::chmod(victim.c_str(), 0600);
        for (const Link& l : c.links) {
            const std::string to = l.to[0] == '@' ? dir / (l.to + 1) : l.to;
            ASSERT_EQ(::symlink(to.c_str(), (dir / l.name).c_str()), 0) << l.name;
            ASSERT_EQ(::lchown((dir / l.name).c_str(), l.owner, l.owner), 0) << l.name;
        }
        const std::string target = dir / c.links.front().name;
        const int code = As(c.saver, [&] {
            EXPECT_EQ(SaveError(target, "saved"), c.followed ? "" : Refused);
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Slurp(victim), c.followed ? "saved" : "victim");
        for (const Link& l : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir / l.name)) << l.name;
        }
        EXPECT_EQ(Names(dir.path() / "V"), std::vector<std::string>{"victim"});
        EXPECT_EQ(Names(dir.path() / "S").size() + Names(dir.path() / "P").size(), c.links.size());
    }
}

// While a save writes, its new file has no name: a save killed then leaves
// nothing. Without unnamed files it has its temporary name from the start.
TEST(SafeSave, TheNewFileHasNoNameUntilItIsWhole) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed new file");
        const NamedTemporaries mode(named);
        TempDir dir;
        const std::string target = dir / "map.XML";
        Spit(target, "old");
        {
            kv::SafeFileWriter writer(target);
            writer.Write(std::string(3u << 20, 'n'));
            EXPECT_EQ(dir.Entries(), named ? 2u : 1u);
            writer.Commit();
        }
        EXPECT_EQ(Slurp(target), std::string(3u << 20, 'n'));
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"map.XML"});
    }
}

// The unnamed file is named through /proc where the kernel does not let the
// saver link it directly (before Linux 6.10, only capable savers); without
// /proc (a bare chroot) the save still goes through, by root and by others.
TEST(SafeSave, ASaveWithoutProcStillGoesThrough) {
    for (const uid_t saver : {uid_t{0}, Nobody}) {
        SCOPED_TRACE(saver == 0 ? "root" : "nobody");
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        const std::string target = dir / "map.XML";
        Spit(target, "old");
        ::chmod(target.c_str(), 0666);
        const int code = InChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("kvtest", "/proc", "tmpfs", 0, "size=16k") != 0) {
                return NotRoot;
            }
            return As(saver, [&] {
                EXPECT_EQ(SaveError(target, "new"), "");
                return ::testing::Test::HasFailure() ? 1 : 0;
            });
        });
        if (code == NotRoot) {
            GTEST_SKIP() << "a private mount needs root";
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Slurp(target), "new");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"map.XML"});
    }
}

// Saves of several megabytes killed at all moments of their course: the
// target is always the old or the new file, whole; killed saves never pile
// up (each save clears the ones before it), and one more save leaves the
// target alone in its folder.
TEST(SafeSave, KilledSavesLeaveTheOldOrNewFileAndNothingForLong) {
    constexpr int Runs = 30;
    constexpr std::size_t Size = 4u << 20;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed new file");
        const NamedTemporaries mode(named);
        TempDir dir;
        const std::string target = dir / "map.XML";
        auto content = [&](int run) {
            std::string bytes(Size, static_cast<char>('a' + run % 26));
            bytes.replace(0, std::to_string(run).size(), std::to_string(run));
            return bytes;
        };
        std::string current = content(Runs);
        Spit(target, current);

        // A save in a child, killed `after` from its start, or let finish.
        auto saveInChild = [&](const std::string& bytes, std::chrono::microseconds after) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                try {
                    kv::WriteFileSafely(target, bytes);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            if (after.count() >= 0) {
                std::this_thread::sleep_for(after);
                ::kill(pid, SIGKILL);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
        };
        // How long one save takes here, so that the kills fall all over it.
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(saveInChild(current, std::chrono::microseconds(-1)));
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - t0) *
                          5 / 4;

        std::mt19937 rng(named ? 2 : 1);
        int leftBehind = 0;
        for (int run = 0; run < Runs; ++run) {
            const std::string next = content(run);
            const auto at = span * run / Runs + std::chrono::microseconds(rng() % 2000);
            EXPECT_TRUE(saveInChild(next, at)) << "run " << run << ": the save failed";
            const std::string now = kv::ReadFileBytes(target);
            ASSERT_TRUE(now == current || now == next) << "run " << run << ": a torn file";
            current = now;
            const std::size_t entries = dir.Entries();
            EXPECT_LE(entries, 2u) << "run " << run;
            leftBehind += entries == 2 ? 1 : 0;
        }
        if (named) {
            EXPECT_GT(leftBehind, 0) << "no kill fell while the new file had a name";
        }
        kv::WriteFileSafely(target, "final");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"map.XML"});
    }
}

// The next save of a target removes the temporaries killed saves of it left,
// and nothing else: not one a running save holds, nor one of another name,
// kind or owner.
TEST(SafeSave, StaleTemporariesOfTheTargetGoWithTheNextSave) {
    TempDir dir;
    const std::string target = dir / "map.XML";
    Spit(target, "old");
    const std::vector<std::string> stale = {".map.XML.0a1b2c3d~", ".map.XML.zzzzzzzz~"};
    for (const auto& name : stale) {
        Spit(dir / name, "stale");
    }
    const std::vector<std::string> kept = {
        ".map.XML.0a1b2c3~",  ".map.XML.0a1b2c3d4~",  ".map.XML.0A1B2C3D~", ".map.XML.0a1b2c3d",
        "map.XML.0a1b2c3d~",  ".other.XML.0a1b2c3d~", ".map.XML.0a1b2-3d~", ".map.XML.held0000~",
        ".map.XML.link0000~", ".map.XML.fold0000~",   ".map.XML.fifo0000~", ".map.XML.other000~",
    };
    for (const auto& name : kept) {
        Spit(dir / name, "kept");
    }
    std::filesystem::remove(dir / ".map.XML.link0000~");
    std::filesystem::create_symlink(dir / ".map.XML.0a1b2c3d", dir / ".map.XML.link0000~");
    std::filesystem::remove(dir / ".map.XML.fold0000~");
    std::filesystem::create_directory(dir / ".map.XML.fold0000~");
    std::filesystem::remove(dir / ".map.XML.fifo0000~");
    ASSERT_EQ(::mkfifo((dir / ".map.XML.fifo0000~").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ::chown((dir / ".map.XML.other000~").c_str(), Nobody, Nobody);
    } else {
        std::filesystem::remove(dir / ".map.XML.other000~");
    }

    // A save in progress elsewhere holds its temporary locked.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open((dir / ".map.XML.held0000~").c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed new file");
        const NamedTemporaries mode(named);
        kv::WriteFileSafely(target, "new");
        EXPECT_EQ(Slurp(target), "new");
        for (const auto& name : stale) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / name)))
                << name;
        }
        for (const auto& name : kept) {
            if (name != ".map.XML.other000~" || root) {
                EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / name)))
                    << name;
            }
        }
        EXPECT_EQ(dir.Entries(), 1 + kept.size() - (root ? 0 : 1));
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(Slurp(dir / ".map.XML.0a1b2c3d"), "kept");
}

// Saves of one target from several processes at once, with unnamed and named
// new files, while another process does nothing but the clean-up a save
// starts with: no clean-up ever removes a file a save is still writing, so
// every save goes through, and the target ends as one of them, whole.
TEST(SafeSave, SavesOfOneTargetAtOnceNeverRemoveEachOthersFiles) {
    constexpr int Savers = 4;
    constexpr int Saves = 100;
    TempDir dir;
    const std::string target = dir / "map.XML";
    const pid_t cleaner = ::fork();
    if (cleaner == 0) {
        for (;;) {
            try {
                const kv::SafeFileWriter started(target);
            } catch (...) {
            }
        }
    }
    ASSERT_GT(cleaner, 0);
    std::vector<pid_t> savers;
    for (int p = 0; p < Savers; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            kv::UseNamedTemporariesForTesting(p != 0);
            int failed = 0;
            for (int i = 0; i < Saves; ++i) {
                const std::string bytes(16u << 10, static_cast<char>('a' + p));
                failed += SaveError(target, bytes).empty() ? 0 : 1;
            }
            ::_exit(failed);
        }
        ASSERT_GT(pid, 0);
        savers.push_back(pid);
    }
    for (const pid_t pid : savers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "failed saves: " << WEXITSTATUS(status);
    }
    ::kill(cleaner, SIGKILL);
    ::waitpid(cleaner, nullptr, 0);
    const std::string last = Slurp(target);
    ASSERT_EQ(last.size(), 16u << 10);
    EXPECT_EQ(last, std::string(last.size(), last[0]));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"map.XML"});
}
