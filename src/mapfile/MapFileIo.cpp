// Reading a map file whole and writing one safely.
#include "mapfile/MapFile.h"

#include "model/Errors.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void ThrowTooLarge(const std::string& path) {
    throw UserError("Soubor " + path + " je prilis velky, mapa muze mit nejvyse " +
                    std::to_string(MaxMapFileBytes) + " bajtu!");
}

// One read(2), repeated when a signal interrupts it; 0 at the end of file.
std::size_t ReadSome(int fd, char* into, std::size_t size, const std::string& path) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw FileError::FromErrno(errno, path);
        }
    }
}

// QSaveFile reports its failures without errno; after one, these checks name
// the cause with the classic code.
void CheckWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err != ENOENT) {
            throw FileError::FromErrno(err, path);
        }
        const FileError missing = FileError::FromErrno(err, path);
        if (missing.code() != FileError::FileNotFound) {
            throw missing; // the folder is missing, not just the file
        }
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        throw FileError(FileError::AccessDenied);
    }
    // Opening for writing without truncating changes nothing and tells
    // whether this process may replace the contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw FileError::FromErrno(errno, path);
    }
    ::close(fd);
}

} // namespace

std::string ReadFileBytes(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw FileError::FromErrno(errno, path);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw FileError::FromErrno(errno, path);
    }
    if (S_ISDIR(st.st_mode)) {
        throw FileError(FileError::AccessDenied);
    }
    const auto statSize = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    if (statSize > MaxMapFileBytes) {
        ThrowTooLarge(path);
    }
    // Read until the end of file, not just the size stat gave: a file that
    // grew meanwhile or a pipe must still hit the limit.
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
            ThrowTooLarge(path);
        }
        bytes.resize(std::min(MaxMapFileBytes, std::max(got * 2, got + n)));
        std::memcpy(bytes.data() + got, probe, n);
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

void WriteFileSafely(const std::string& path, std::string_view bytes) {
    QSaveFile file(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
    // Only where the folder forbids new files may the file be written in place.
    file.setDirectWriteFallback(true);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        CheckWritable(path);
        throw err != 0 ? FileError::FromErrno(err, path) : FileError(FileError::AccessDenied);
    }
    errno = 0;
    const qint64 written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        // A short write sets no error on the device, and commit() would then
        // put the truncated file in place of the old one.
        const int err = errno;
        file.cancelWriting();
        throw err != 0 ? FileError::FromErrno(err, path) : FileError(FileError::DiskFull);
    }
    errno = 0;
    if (!file.commit()) {
        const int err = errno;
        throw err != 0 ? FileError::FromErrno(err, path) : FileError(FileError::DiskFull);
    }
}

void SaveMapFile(const std::string& path, const MapFields& fields, const Grid& grid) {
    const std::string bytes = BuildMapFile(fields, grid);
    WriteFileSafely(path, bytes);
}

void LoadMapFile(const std::string& path, Grid& grid, MapFields& fields) {
    const std::string bytes = ReadFileBytes(path);
    ApplyMapBytes(bytes, grid, fields);
}

} // namespace kv
