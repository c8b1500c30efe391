// A map file's bytes on disk: read whole, and saved without ever writing the
// old file in place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kv {

// Largest map file the reader takes in.
constexpr std::size_t MaxMapFileBytes = 64u * 1024u * 1024u;

// The whole file, opened for reading only and without blocking. Throws
// FileError, or UserError for a file over MaxMapFileBytes or one that is no
// regular file (a pipe, device or socket is refused before it is read).
std::string ReadFileBytes(const std::string& path);

// A file on disk, whatever names lead to it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The file `path` names, links followed; none for a path that names nothing.
std::vector<FileId> IdOf(const std::string& path);

// Writes a new file in place of `path` safely, in pieces: a new file in the
// target's folder, written, then on Commit flushed to disk and renamed over the
// target, which keeps its permission bits (and, where this process may, its
// owner and group). The new file has no name while it is written (where the
// file system allows), so a save killed then leaves nothing; it gets an
// exclusive temporary name ".<name>.<8 random [0-9a-z]>~" just before the
// rename, and holds an flock on it while it has that name. Each save removes
// the temporaries of its target that killed saves left (the saver's own
// regular files that no one holds locked). A symbolic link is saved through:
// the file it ends at is replaced, but a link in a sticky world-writable
// folder is followed only when it is the saver's or the folder owner's (as
// the kernel's protected-symlinks rule has it). A target that is one of
// `keep` (say, the inputs of the same run) is refused before anything is
// written. On any failure, and when the writer is destroyed uncommitted, the
// new file is removed and the target stays byte for byte as it was; nothing
// is ever written in place. Throws FileError with the classic code of the
// call that failed (a folder that forbids new files gives "File access
// denied"), or UserError for a target that is no regular file, one of `keep`,
// a loop of links or a link not to be followed. Paths are bytes, passed to
// the system unchanged.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& path, const std::vector<FileId>& keep = {});
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Appends bytes to the new file (buffered; a failure may show only at a
    // later Write or at Commit). After a failure the writer is spent.
    void Write(std::string_view bytes);
    // Puts the new file in place of the target.
    void Commit();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Tests only: makes every SafeFileWriter of this process created afterwards
// name its new file from the start, as on a file system without unnamed files.
void UseNamedTemporariesForTesting(bool on);

// The whole file in one piece, as SafeFileWriter writes it.
void WriteFileSafely(const std::string& path, std::string_view bytes,
                     const std::vector<FileId>& keep = {});

} // namespace kv
