// Reading a map file whole and saving one safely, on the system calls
// themselves: every error is taken from the call that failed.
#include "mapfile/MapFileIo.h"

#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kv {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }
    // Closes and reports the result: some file systems only report a failed
    // write here.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int fd_;
};

constexpr int MaxLinkHops = 40; // as the kernel allows when resolving a path

[[noreturn]] void ThrowFor(int err, const std::string& path) {
    if (err == ELOOP) {
        throw UserError("Cesta vede do smycky symbolickych odkazu!");
    }
    throw FileError::FromErrno(err, path);
}

[[noreturn]] void ThrowTooLargeToOpen() {
    throw UserError("Soubor je prilis velky, mapa muze mit nejvyse " +
                    std::to_string(MaxMapFileBytes) + " bajtu!");
}

// Devices, pipes and sockets are no maps: reading one could block for ever
// or never end, and replacing one by a file would break the system.
[[noreturn]] void ThrowNotRegular(bool saving) {
    throw UserError(saving ? "Cil neni obycejny soubor, mapu do nej nelze ulozit!"
                           : "Soubor neni obycejny soubor, mapu z nej nelze otevrit!");
}

// One read(2), repeated when a signal interrupts it; 0 at the end of file.
std::size_t ReadSome(int fd, char* into, std::size_t size, const std::string& path) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            ThrowFor(errno, path);
        }
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            ThrowFor(errno, path);
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The file a save replaces: symbolic links are followed to the file they end
// at, so that the link itself stays.
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat st {};
};

SaveTarget ResolveSaveTarget(const std::string& path) {
    SaveTarget t;
    t.path = path;
    for (int hops = 0;; ++hops) {
        if (::lstat(t.path.c_str(), &t.st) != 0) {
            if (errno != ENOENT) {
                ThrowFor(errno, t.path);
            }
            return t; // a new file; a missing folder shows when it is created
        }
        if (!S_ISLNK(t.st.st_mode)) {
            break;
        }
        if (hops == MaxLinkHops) {
            ThrowFor(ELOOP, path);
        }
        const std::string link = ReadLink(t.path);
        t.path = link.starts_with('/') ? link : FolderOf(t.path) + link;
    }
    if (S_ISDIR(t.st.st_mode)) {
        throw FileError(FileError::AccessDenied);
    }
    if (!S_ISREG(t.st.st_mode)) {
        ThrowNotRegular(true);
    }
    t.exists = true;
    return t;
}

// A new, empty file beside the target, created exclusively so that nothing
// else's file is ever opened. Its mode is what creating the target afresh
// would give (umask and default ACLs apply).
int CreateTemporary(const std::string& target, std::string& name) {
    const std::string folder = FolderOf(target);
    // Short enough that the suffix never makes the name too long.
    const std::string base = target.substr(folder.size(), 200);
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8] = {};
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            // Enough to tell attempts apart when getrandom is missing.
            std::memcpy(random, &attempt, sizeof attempt);
            const pid_t pid = ::getpid();
            std::memcpy(random + 4, &pid, sizeof pid);
        }
        name = folder + "." + base + ".";
        for (unsigned char r : random) {
            name += Digits[r % 36];
        }
        name += "~";
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            // A folder that forbids new files forbids the save ("File access
            // denied"): the old file is never written in place.
            ThrowFor(errno, target);
        }
    }
    ThrowFor(EEXIST, target);
}

void WriteAll(int fd, std::string_view bytes, int& err) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::min<std::size_t>(left, 1u << 30));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return;
        }
        if (n == 0) {
            err = ENOSPC;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The replaced file's owner, group and permission bits carry over; the owner
// only where this process may give files away.
int KeepMetadata(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return errno;
    }
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not permitted: the file stays this process's own.
        }
    }
    // After the owner: changing it clears the set-id bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        return errno;
    }
    return 0;
}

void SyncFolder(const std::string& target) {
    const std::string folder = FolderOf(target);
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        (void)::fsync(dir.get()); // the new file is in place already; this only hastens it
    }
}

} // namespace

std::string ReadFileBytes(const std::string& path) {
    // Looking first opens no device: opening some has effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ThrowNotRegular(false);
    }
    // Non-blocking, so that a pipe put in place meanwhile cannot hang the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        ThrowFor(errno, path);
    }
    if (::fstat(fd.get(), &st) != 0) {
        ThrowFor(errno, path);
    }
    if (S_ISDIR(st.st_mode)) {
        throw FileError(FileError::AccessDenied);
    }
    if (!S_ISREG(st.st_mode)) {
        ThrowNotRegular(false);
    }
    const auto statSize = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    if (statSize > MaxMapFileBytes) {
        ThrowTooLargeToOpen();
    }
    // Read until the end of file, not just the size stat gave: a file that
    // grows meanwhile must still hit the limit.
    std::string bytes(statSize, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got < bytes.size()) {
            const std::size_t n = ReadSome(fd.get(), bytes.data() + got, bytes.size() - got, path);
            if (n == 0) {
                break;
            }
            got += n;
            continue;
        }
        char probe[4096];
        const std::size_t n = ReadSome(fd.get(), probe, sizeof probe, path);
        if (n == 0) {
            break;
        }
        if (got + n > MaxMapFileBytes) {
            ThrowTooLargeToOpen();
        }
        bytes.resize(std::min(MaxMapFileBytes, std::max(got * 2, got + n)));
        std::memcpy(bytes.data() + got, probe, n);
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

std::vector<FileId> IdOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {FileId{st.st_dev, st.st_ino}};
}

struct SafeFileWriter::State {
    SaveTarget target;
    std::string temporary;
    Fd fd;
    std::string buffer;
    int err = 0;
    bool done = false; // committed, or failed and cleaned up

    // Removes the new file and reports the error against the target.
    [[noreturn]] void Fail(int error) {
        fd.reset();
        ::unlink(temporary.c_str());
        done = true;
        ThrowFor(error, target.path);
    }
    void Flush() {
        WriteAll(fd.get(), buffer, err);
        buffer.clear();
        if (err != 0) {
            Fail(err);
        }
    }
};

namespace {
// Few enough system calls for small pieces, little memory for big files.
constexpr std::size_t WriteBuffer = 1u << 20;
} // namespace

SafeFileWriter::SafeFileWriter(const std::string& path, const std::vector<FileId>& keep)
    : s_(std::make_unique<State>()) {
    if (path.empty()) {
        ThrowFor(ENOENT, path);
    }
    s_->target = ResolveSaveTarget(path);
    const SaveTarget& target = s_->target;
    if (target.exists && std::find(keep.begin(), keep.end(),
                                   FileId{target.st.st_dev, target.st.st_ino}) != keep.end()) {
        throw UserError("Cil je jednim ze vstupnich souboru, nelze jej prepsat!");
    }
    // Replacing a file is writing it: a file this process may not write keeps
    // its contents, as it would when truncated in place.
    if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowFor(errno, target.path);
    }
    s_->fd = Fd(CreateTemporary(target.path, s_->temporary));
}

SafeFileWriter::~SafeFileWriter() {
    if (!s_->done) {
        s_->fd.reset();
        ::unlink(s_->temporary.c_str());
    }
}

void SafeFileWriter::Write(std::string_view bytes) {
    if (s_->done) {
        ThrowFor(EBADF, s_->target.path);
    }
    if (s_->buffer.size() + bytes.size() > WriteBuffer) {
        s_->Flush();
        if (bytes.size() >= WriteBuffer) {
            WriteAll(s_->fd.get(), bytes, s_->err);
            if (s_->err != 0) {
                s_->Fail(s_->err);
            }
            return;
        }
    }
    s_->buffer.append(bytes);
}

void SafeFileWriter::Commit() {
    if (s_->done) {
        ThrowFor(EBADF, s_->target.path);
    }
    State& s = *s_;
    s.Flush();
    if (s.target.exists) {
        s.err = KeepMetadata(s.fd.get(), s.target.st);
    }
    if (s.err == 0 && ::fsync(s.fd.get()) != 0) {
        s.err = errno;
    }
    if (s.err == 0) {
        s.err = s.fd.close();
    }
    if (s.err == 0 && ::rename(s.temporary.c_str(), s.target.path.c_str()) != 0) {
        s.err = errno;
    }
    if (s.err != 0) {
        s.Fail(s.err);
    }
    s.done = true;
    SyncFolder(s.target.path);
}

void WriteFileSafely(const std::string& path, std::string_view bytes,
                     const std::vector<FileId>& keep) {
    SafeFileWriter writer(path, keep);
    writer.Write(bytes);
    writer.Commit();
}

void SaveMapFile(const std::string& path, const MapFields& fields, const Grid& grid) {
    const std::string bytes = BuildMapFile(fields, grid);
    // Every file written must open again.
    if (bytes.size() > MaxMapFileBytes) {
        throw UserError("Mapa by mela " + std::to_string(bytes.size()) +
                        " bajtu, soubor mapy muze mit nejvyse " + std::to_string(MaxMapFileBytes) +
                        " bajtu!");
    }
    WriteFileSafely(path, bytes);
}

void LoadMapFile(const std::string& path, Grid& grid, MapFields& fields) {
    const std::string bytes = ReadFileBytes(path);
    ApplyMapBytes(bytes, grid, fields);
}

} // namespace kv
