// Reading a map file whole and saving one safely, on the system calls
// themselves: every error is taken from the call that failed.
#include "mapfile/MapFileIo.h"

#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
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

private:
    int fd_;
};

constexpr int MaxLinkHops = 40; // as the kernel allows when resolving a path

// Few enough system calls for small pieces, little memory for big files.
constexpr std::size_t WriteBuffer = 1u << 20;
constexpr std::size_t LargePiece = 64u << 10;

std::atomic<bool> namedTemporariesOnly{false};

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

std::string ReadLinkAt(int dir, const std::string& name, const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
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

// A folder to work in by descriptor, so that renaming or replacing any folder
// on the way cannot move the save elsewhere. Links in `folder` are the
// kernel's to follow, under its own rules. Read access is only needed to list
// stale temporaries and to flush the folder; a folder without it still takes
// the save.
Fd OpenFolder(int at, const std::string& folder, const std::string& path) {
    const char* name = folder.empty() ? "." : folder.c_str();
    Fd dir(::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 && errno == EACCES) {
        dir = Fd(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (dir.get() < 0) {
        ThrowFor(errno, path);
    }
    return dir;
}

// The kernel's protected-symlinks rule, applied whatever the system's
// setting: in a sticky world-writable folder (/tmp) a link is followed only
// when its owner is the saver or the folder's owner. Otherwise another user
// could plant a link there and choose which file a save replaces.
bool MayFollow(int dir, const struct stat& link) {
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file a save replaces, as a name in an opened folder: symbolic links are
// followed, hop by hop under the rule above, to the file they end at, so that
// the link itself stays.
struct SaveTarget {
    Fd dir;
    std::string name;
    std::string path; // for messages
    bool exists = false;
    struct stat st {};
};

// A name that can only be a folder ("dir/", ".", "..") is never replaced.
[[noreturn]] void RefuseFolderName(int dir, const std::string& rest, const std::string& path) {
    struct stat st {};
    if (::fstatat(dir, rest.empty() ? "." : rest.c_str(), &st, 0) != 0) {
        ThrowFor(errno, path);
    }
    if (S_ISDIR(st.st_mode)) {
        throw FileError(FileError::AccessDenied);
    }
    ThrowFor(ENOTDIR, path);
}

void ResolveSaveTarget(const std::string& path, SaveTarget& t) {
    t.path = path;
    std::string folder = FolderOf(path);
    t.dir = OpenFolder(AT_FDCWD, folder, path);
    t.name = path.substr(folder.size());
    for (int hops = 0;; ++hops) {
        if (t.name.empty() || t.name == "." || t.name == "..") {
            RefuseFolderName(t.dir.get(), t.name, t.path);
        }
        if (::fstatat(t.dir.get(), t.name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                ThrowFor(errno, t.path);
            }
            return; // a new file
        }
        if (!S_ISLNK(t.st.st_mode)) {
            break;
        }
        if (hops == MaxLinkHops) {
            ThrowFor(ELOOP, path);
        }
        if (!MayFollow(t.dir.get(), t.st)) {
            throw UserError("Cil je symbolicky odkaz jineho uzivatele ve sdilene slozce, "
                            "mapu do nej nelze ulozit!");
        }
        const std::string link = ReadLinkAt(t.dir.get(), t.name, t.path);
        t.path = link.starts_with('/') ? link : FolderOf(t.path) + link;
        folder = FolderOf(link);
        t.name = link.substr(folder.size());
        if (!folder.empty()) {
            t.dir = OpenFolder(t.dir.get(), folder, t.path);
        }
    }
    if (S_ISDIR(t.st.st_mode)) {
        throw FileError(FileError::AccessDenied);
    }
    if (!S_ISREG(t.st.st_mode)) {
        ThrowNotRegular(true);
    }
    t.exists = true;
}

// Temporary names are ".<target>.<8 random [0-9a-z]>~", the target's name cut
// short enough that the suffix never makes the name too long.
constexpr std::size_t TemporaryBase = 200;
constexpr std::size_t TemporaryRandom = 8;
constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string TemporaryPrefix(const std::string& name) {
    return "." + name.substr(0, TemporaryBase) + ".";
}

std::string TemporaryName(const std::string& name, int attempt) {
    unsigned char random[TemporaryRandom] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Enough to tell attempts apart when getrandom is missing.
        std::memcpy(random, &attempt, sizeof attempt);
        const pid_t pid = ::getpid();
        std::memcpy(random + 4, &pid, sizeof pid);
    }
    std::string temporary = TemporaryPrefix(name);
    for (unsigned char r : random) {
        temporary += Digits[r % 36];
    }
    return temporary + "~";
}

bool IsTemporaryOf(std::string_view candidate, const std::string& prefix) {
    if (candidate.size() != prefix.size() + TemporaryRandom + 1 || !candidate.starts_with(prefix) ||
        !candidate.ends_with('~')) {
        return false;
    }
    const std::string_view random = candidate.substr(prefix.size(), TemporaryRandom);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock every save holds on its new file for as long as the file has
// a name, so that no other save's clean-up removes it.
int LockExclusive(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// Removes what saves of this target that were killed left behind: names of
// its temporary pattern only, regular files of the saver's own with no other
// name only (a hard link another user made keeps its file), and only those no
// running save holds locked. Best effort: a save never fails here.
void RemoveStaleTemporaries(int dir, const std::string& name) {
    const std::string prefix = TemporaryPrefix(name);
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) {
        return;
    }
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(entries)) {
        if (!IsTemporaryOf(e->d_name, prefix)) {
            continue;
        }
        struct stat named {};
        if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != me || named.st_nlink != 1) {
            continue;
        }
        // Opening changes nothing; a write-only file (its target's mode) opens
        // for writing. Never through a link, never blocking.
        constexpr int how = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        Fd held(::openat(dir, e->d_name, O_RDONLY | how));
        if (held.get() < 0 && errno == EACCES) {
            held = Fd(::openat(dir, e->d_name, O_WRONLY | how));
        }
        struct stat opened {};
        if (held.get() < 0 || ::fstat(held.get(), &opened) != 0 || !SameFile(opened, named) ||
            LockExclusive(held.get(), false) != 0) {
            continue;
        }
        // Locked, so no save is using it; the name must still be this file.
        if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named)) {
            (void)::unlinkat(dir, e->d_name, 0);
        }
    }
    ::closedir(entries);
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

// Closes a second descriptor of the file: some file systems only report a
// failed write on a close, and the first one must stay open to keep the lock
// and to link the file.
int FlushByClosing(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return errno;
    }
    return ::close(copy) == 0 || errno == EINTR ? 0 : errno;
}

std::string SelfFd(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A file system without unnamed files says so in one of these ways.
bool NoUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOTSUP;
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

void UseNamedTemporariesForTesting(bool on) {
    namedTemporariesOnly = on;
}

// The new file is written unnamed (O_TMPFILE) where the file system allows,
// so that a save killed while writing leaves nothing; it gets its temporary
// name only once it is whole on disk, just before the rename. Elsewhere it is
// written under its temporary name from the start. Either way it is locked
// for as long as it has a name.
struct SafeFileWriter::State {
    SaveTarget target;
    std::string temporary; // its name in target.dir, once it has one
    bool named = false;
    Fd fd;
    std::string buffer;
    int err = 0;
    bool done = false; // committed, or failed and cleaned up

    void Create();
    int CreateNamed();
    int GiveName();
    void Forget() {
        if (named) {
            (void)::unlinkat(target.dir.get(), temporary.c_str(), 0);
            named = false;
        }
        fd.reset(); // after the unlink: the lock keeps clean-ups off until then
    }
    // Removes the new file and reports the error against the target.
    [[noreturn]] void Fail(int error) {
        Forget();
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

// A new, empty file in the target's folder; its mode is what creating the
// target afresh would give (umask and default ACLs apply). A folder that
// forbids new files forbids the save ("File access denied"): the old file is
// never written in place.
void SafeFileWriter::State::Create() {
    const int dir = target.dir.get();
    if (!namedTemporariesOnly) {
        fd = Fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd.get() < 0 && !NoUnnamedFiles(errno)) {
            ThrowFor(errno, target.path);
        }
        // Without /proc (a bare chroot) only a capable saver could name it.
        if (fd.get() >= 0 && ::faccessat(AT_FDCWD, SelfFd(fd.get()).c_str(), F_OK, 0) == 0) {
            // Locked before it can have a name.
            const int locked = LockExclusive(fd.get(), true);
            if (locked != 0) {
                Fail(locked);
            }
            return;
        }
        fd.reset();
    }
    const int created = CreateNamed();
    if (created != 0) {
        ThrowFor(created, target.path);
    }
}

// The new file under an exclusive temporary name, locked. Between creating
// and locking it, another save's clean-up may take the lock and remove the
// name; so once the lock is taken, the name must still be this file's, or
// another name is tried.
int SafeFileWriter::State::CreateNamed() {
    const int dir = target.dir.get();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target.name, attempt);
        fd = Fd(::openat(dir, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        named = true;
        const int locked = LockExclusive(fd.get(), true);
        struct stat opened {};
        struct stat now {};
        if (locked != 0 || ::fstat(fd.get(), &opened) != 0) {
            const int failed = locked != 0 ? locked : errno;
            Forget();
            return failed;
        }
        if (::fstatat(dir, temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(now, opened)) {
            return 0;
        }
        named = false; // removed by a clean-up: not ours to remove again
        fd.reset();
    }
    return EEXIST;
}

// Links the unnamed file, whole and flushed, under an exclusive temporary
// name. AT_EMPTY_PATH needs a capability most savers lack; the link through
// /proc needs /proc.
int SafeFileWriter::State::GiveName() {
    const int dir = target.dir.get();
    const std::string self = SelfFd(fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target.name, attempt);
        int linked = ::linkat(fd.get(), "", dir, temporary.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && (errno == ENOENT || errno == EPERM)) {
            linked = ::linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (linked == 0) {
            named = true;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

SafeFileWriter::SafeFileWriter(const std::string& path, const std::vector<FileId>& keep)
    : s_(std::make_unique<State>()) {
    if (path.empty()) {
        ThrowFor(ENOENT, path);
    }
    SaveTarget& target = s_->target;
    ResolveSaveTarget(path, target);
    if (target.exists && std::find(keep.begin(), keep.end(),
                                   FileId{target.st.st_dev, target.st.st_ino}) != keep.end()) {
        throw UserError("Cil je jednim ze vstupnich souboru, nelze jej prepsat!");
    }
    // Replacing a file is writing it: a file this process may not write keeps
    // its contents, as it would when truncated in place.
    if (target.exists &&
        ::faccessat(target.dir.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowFor(errno, target.path);
    }
    RemoveStaleTemporaries(target.dir.get(), target.name);
    s_->Create();
}

SafeFileWriter::~SafeFileWriter() {
    if (!s_->done) {
        s_->Forget();
    }
}

void SafeFileWriter::Write(std::string_view bytes) {
    if (s_->done) {
        ThrowFor(EBADF, s_->target.path);
    }
    // A large piece goes out as it is: copying it first would cost more than
    // the system call saved.
    const bool large = bytes.size() >= LargePiece;
    if (large || s_->buffer.size() + bytes.size() > WriteBuffer) {
        s_->Flush();
        if (large) {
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
    SaveTarget& t = s.target;
    s.Flush();
    if (t.exists) {
        s.err = KeepMetadata(s.fd.get(), t.st);
    }
    if (s.err == 0 && ::fsync(s.fd.get()) != 0) {
        s.err = errno;
    }
    if (s.err == 0) {
        s.err = FlushByClosing(s.fd.get());
    }
    if (s.err == 0 && !s.named) {
        s.err = s.GiveName();
    }
    // Renaming never follows a link: whatever now has the target's name in
    // the opened folder is what gets replaced, nothing elsewhere.
    if (s.err == 0 &&
        ::renameat(t.dir.get(), s.temporary.c_str(), t.dir.get(), t.name.c_str()) != 0) {
        s.err = errno;
    }
    if (s.err != 0) {
        s.Fail(s.err);
    }
    s.named = false;
    s.done = true;
    s.fd.reset();               // flushed already: closing can report nothing new
    (void)::fsync(t.dir.get()); // the new file is in place already; this only hastens it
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
