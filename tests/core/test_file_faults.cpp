// Map files against a hostile file system: full disks, read-only folders and
// mounts, pipes, devices, links, odd names and owners. A save either puts the
// whole new file in place or leaves the old one byte for byte, and leaves
// nothing else behind; opening never blocks.
#include "map_test_util.h"

#include "model/Errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

using namespace kv;
using kvtest::AsNobody;
using kvtest::InChild;
using kvtest::NewGrid;
using kvtest::Nobody;
using kvtest::SizedFields;
using kvtest::Slurp;
using kvtest::Spit;
using kvtest::TempDir;

namespace {

constexpr int NoNamespace = 240;

// Runs `body` in a child that has a tmpfs with `options` mounted on `dir`, in
// a mount namespace of its own: the mount ends with the child. Needs root.
template <class Body> int OnTmpfs(const std::string& dir, const std::string& options, Body body) {
    return InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("kvtest", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return NoNamespace;
        }
        return body();
    });
}

#define SKIP_WITHOUT_NAMESPACE(code)                                                               \
    if ((code) == NoNamespace) {                                                                   \
        GTEST_SKIP() << "a private mount needs root";                                              \
    }

// Fills the file system holding `path` to the last byte.
void Fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

// The message of what a save threw, or "" when it did not throw.
std::string SaveError(const std::string& path, std::string_view bytes) {
    try {
        WriteFileSafely(path, bytes);
        return {};
    } catch (const KvError& e) {
        return e.what();
    }
}

std::string OpenError(const std::string& path) {
    try {
        ReadFileBytes(path);
        return {};
    } catch (const KvError& e) {
        return e.what();
    }
}

std::string MapOf(const std::string& width, const std::string& height) {
    auto grid = NewGrid();
    return BuildMapFile(SizedFields(width, height), grid->g);
}

struct stat LStat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Peak resident memory of this process since the last reset, in bytes.
std::size_t PeakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

// A full disk fails every save with "Disk full", whatever its size, and the
// old map stays: small files once vanished here, reported as saved.
TEST(FileFaults, AFullDiskKeepsTheOldMap) {
    const std::string old = MapOf("10", "10"); // 4,864 bytes
    const struct {
        const char* what;
        std::string options;
        std::size_t size;
    } cases[] = {
        {"the worked example's size", "size=64k", 352},
        {"one byte", "size=64k", 1},
        {"a page", "size=64k", 4096},
        {"16 KiB", "size=64k", 16384},
        {"just over 16 KiB", "size=64k", 16385},
        {"a 100 x 100 map", "size=64k", 479346},
        {"no inode for a new file", "size=1m,nr_inodes=2", 4864},
    };
    // Also as on a file system without unnamed files, where the new file has
    // its temporary name from the start.
    for (const bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(named ? "named temporaries" : "unnamed new file");
            TempDir dir;
            const std::string map = dir / "map.XML";
            const int code = OnTmpfs(dir.path().string(), c.options, [&] {
                UseNamedTemporariesForTesting(named);
                Spit(map, old);
                Fill(dir / "fill");
                EXPECT_EQ(SaveError(map, std::string(c.size, 'n')), "Disk full");
                EXPECT_TRUE(Slurp(map) == old) << "the old map changed";
                const bool filled = std::filesystem::exists(dir / "fill");
                EXPECT_EQ(dir.Entries(), filled ? 2u : 1u) << "the temporary file was left";
                return ::testing::Test::HasFailure() ? 1 : 0;
            });
            SKIP_WITHOUT_NAMESPACE(code);
            EXPECT_EQ(code, 0);
        }
    }
}

// Where no new file may be made beside the old one, the save fails with
// "File access denied" and never writes the old file in place, even when the
// old file itself is writable and a write would then fail half-way.
TEST(FileFaults, AFolderThatForbidsNewFilesForbidsTheSave) {
    const std::string old = MapOf("10", "10");
    const std::string big = MapOf("100", "100");
    {
        SCOPED_TRACE("a read-only folder, a writable file, a file-size limit");
        TempDir dir;
        const std::string map = dir / "map.XML";
        Spit(map, old);
        ::chmod(map.c_str(), 0666);
        ::chmod(dir.path().c_str(), 0555);
        const int code = AsNobody([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            EXPECT_EQ(SaveError(map, big), "File access denied");
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(Slurp(map) == old) << "the old map changed";
        EXPECT_EQ(dir.Entries(), 1u);
    }
    {
        SCOPED_TRACE("a read-only mount");
        TempDir dir;
        const std::string map = dir / "map.XML";
        const int code = OnTmpfs(dir.path().string(), "size=1m", [&] {
            Spit(map, old);
            if (::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
                return 3;
            }
            EXPECT_EQ(SaveError(map, big), "File access denied");
            EXPECT_EQ(SaveError(dir / "new.XML", big), "File access denied");
            EXPECT_TRUE(Slurp(map) == old) << "the old map changed";
            EXPECT_EQ(dir.Entries(), 1u);
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        SKIP_WITHOUT_NAMESPACE(code);
        EXPECT_EQ(code, 0);
    }
}

// Only regular files are maps: a pipe, device, socket, folder or loop of
// links as the target fails at once with a clear message and stays what it
// was; no regular file takes its place.
TEST(FileFaults, SavingOntoAnythingButAFileChangesNothing) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    const std::string device = dir / "null";
    const std::string socket = dir / "socket";
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    std::filesystem::create_symlink("self", dir / "self");
    std::filesystem::create_symlink("fifo", dir / "to-fifo");

    const std::string notAFile = "Cil neni obycejny soubor, mapu do nej nelze ulozit!";
    const std::string loop = "Cesta vede do smycky symbolickych odkazu!";
    std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, notAFile},
        {socket, notAFile},
        {dir / "to-fifo", notAFile},
        {folder, "File access denied"},
        {dir / "loop-a", loop},
        {dir / "self", loop},
        {dir / "self/map.XML", loop},
    };
    if (haveDevice) {
        cases.emplace_back(device, notAFile);
    }
    const std::size_t entries = dir.Entries();
    const int code = InChild([&] {
        ::alarm(20); // a save that opens the pipe would wait for a reader for ever
        for (const auto& [path, message] : cases) {
            const mode_t type = LStat(path).st_mode & S_IFMT;
            EXPECT_EQ(SaveError(path, "<world>"), message) << path;
            EXPECT_EQ(LStat(path).st_mode & S_IFMT, type) << path;
        }
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ::close(sock);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.Entries(), entries);
}

// A link is saved through: the file it ends at gets the map, the link stays,
// and a link to no file yet creates that file.
TEST(FileFaults, LinksAreSavedThrough) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "maps");
    Spit(dir / "maps/real.XML", "old");
    std::filesystem::create_symlink("maps/real.XML", dir / "link");
    std::filesystem::create_symlink("link", dir / "link-to-link");
    std::filesystem::create_symlink(dir / "maps/new.XML", dir / "dangling");
    for (const char* name : {"link", "link-to-link", "dangling"}) {
        const std::string bytes = std::string("saved through ") + name;
        WriteFileSafely(dir / name, bytes);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(Slurp(dir / name), bytes) << name;
    }
    EXPECT_EQ(Slurp(dir / "maps/new.XML"), "saved through dangling");
    EXPECT_EQ(Slurp(dir / "maps/real.XML"), "saved through link-to-link");
    EXPECT_EQ(dir.Entries(), 4u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "maps"), {}), 2);
}

// The new file keeps the old one's permission bits exactly and, where the
// saver may, its owner and group; a new file gets what the umask allows.
TEST(FileFaults, SavingKeepsModeOwnerAndGroup) {
    const struct {
        mode_t mode;
        uid_t uid;
        gid_t gid;
    } cases[] = {
        {0444, 0, 0},       {0640, 0, 0},  {0600, Nobody, Nobody},  {04755, Nobody, 0},
        {02750, 0, Nobody}, {01644, 0, 0}, {06711, Nobody, Nobody},
    };
    TempDir dir;
    const int code = InChild([&] {
        if (::geteuid() != 0) {
            return NoNamespace;
        }
        for (const auto& c : cases) {
            const std::string path = dir / "map.XML";
            Spit(path, "old");
            ::chown(path.c_str(), c.uid, c.gid);
            ::chmod(path.c_str(), c.mode);
            EXPECT_EQ(SaveError(path, "new"), "");
            const struct stat st = LStat(path);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
            EXPECT_EQ(st.st_uid, c.uid) << std::oct << c.mode;
            EXPECT_EQ(st.st_gid, c.gid) << std::oct << c.mode;
            EXPECT_EQ(Slurp(path), "new");
            ::unlink(path.c_str());
        }
        ::umask(027);
        EXPECT_EQ(SaveError(dir / "fresh.XML", "new"), "");
        EXPECT_EQ(LStat(dir / "fresh.XML").st_mode & 07777, 0640u);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    SKIP_WITHOUT_NAMESPACE(code);
    EXPECT_EQ(code, 0);

    // Saving over another's file in a shared folder: the bits stay, the file
    // becomes the saver's own.
    TempDir shared;
    ::chmod(shared.path().c_str(), 0777);
    const std::string path = shared / "map.XML";
    Spit(path, "old");
    ::chmod(path.c_str(), 0666);
    EXPECT_EQ(AsNobody([&] { return SaveError(path, "new").empty() ? 0 : 1; }), 0);
    EXPECT_EQ(LStat(path).st_mode & 07777, 0666u);
    EXPECT_EQ(LStat(path).st_uid, Nobody);
}

// Opening refuses what is no regular file at once: a pipe without a writer
// used to block the open for ever.
TEST(FileFaults, OpeningAPipeDeviceOrSocketFailsAtOnce) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::filesystem::create_symlink("fifo", dir / "to-fifo");
    const std::string socket = dir / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("loop", dir / "loop");

    const std::string notAFile = "Soubor neni obycejny soubor, mapu z nej nelze otevrit!";
    const std::pair<std::string, std::string> cases[] = {
        {fifo, notAFile},        {dir / "to-fifo", notAFile},
        {socket, notAFile},      {"/dev/null", notAFile},
        {"/dev/zero", notAFile}, {dir / "loop", "Cesta vede do smycky symbolickych odkazu!"},
    };
    const int code = InChild([&] {
        ::alarm(20);
        for (const auto& [path, message] : cases) {
            EXPECT_EQ(OpenError(path), message) << path;
        }
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ::close(sock);
    EXPECT_EQ(code, 0);
}

// File names are bytes: a name that is no valid UTF-8 is used as it is, and
// never turned into the name of another file.
TEST(FileFaults, NamesThatAreNoTextArePassedUnchanged) {
    TempDir dir;
    const std::string raw = dir / "mapa\x9a.XML";
    const std::string decoy = dir / "mapa\xEF\xBF\xBD.XML"; // what a lossy decode makes of it
    Spit(raw, "old");
    Spit(decoy, "decoy");
    WriteFileSafely(raw, "new");
    EXPECT_EQ(Slurp(raw), "new");
    EXPECT_EQ(Slurp(decoy), "decoy");
    EXPECT_EQ(ReadFileBytes(raw), "new");
    EXPECT_EQ(dir.Entries(), 2u);
}

// What the writer writes, the reader reads: a map whose file would exceed the
// reader's limit is refused before the first byte.
TEST(FileFaults, TheWriterStaysWithinTheReadersLimit) {
    TempDir dir;
    const std::string path = dir / "map.XML";
    auto grid = NewGrid();
    MapFields f = SizedFields("10", "10");
    const std::size_t rest = BuildMapFile(f, grid->g).size();
    f.name.assign(MaxMapFileBytes - rest, 'n');
    SaveMapFile(path, f, grid->g);
    EXPECT_EQ(ReadFileBytes(path).size(), MaxMapFileBytes);

    // The same map with one more byte, saved over the file that opened.
    MapFields read;
    LoadMapFile(path, grid->g, read);
    read.author = "a";
    try {
        SaveMapFile(path, read, grid->g);
        ADD_FAILURE() << "a file the reader refuses was written";
    } catch (const UserError& e) {
        EXPECT_NE(std::string(e.what()).find("67108864"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::filesystem::file_size(path), MaxMapFileBytes);
    EXPECT_EQ(dir.Entries(), 1u);
}

// Reading stays within a small multiple of the file's size whatever the file
// holds; a description of millions of empty lines once took gigabytes.
TEST(FileFaults, ReadingMemoryIsBoundedByTheFileSize) {
    const std::size_t size = 48u * 1024 * 1024;
    const std::size_t emptyLines = size / 2;
    std::string crlf = "<description>";
    crlf.reserve(size + 64);
    for (std::size_t i = 0; i < emptyLines; ++i) {
        crlf += "\r\n";
    }
    crlf += "</description><x>";
    const struct {
        const char* what;
        std::string bytes;
        std::size_t lines;
    } cases[] = {
        {"a description of CR LF", std::move(crlf), emptyLines},
        {"a flood of <", std::string(size, '<'), 0},
        {"one long description line", "<description>" + std::string(size, 'd') + "</x>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int code = InChild([&] {
            auto grid = NewGrid();
            MapFields f;
            ResetPeakResident();
            const std::size_t before = PeakResident();
            ApplyMapBytes(c.bytes, grid->g, f);
            const std::size_t used = PeakResident() - before;
            EXPECT_EQ(f.description.size(), c.lines);
            EXPECT_LE(used, 3 * c.bytes.size()) << used / (1024 * 1024) << " MiB";
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(code, 0);
    }
}
