// A map file's bytes on disk: read whole, and saved without ever writing the
// old file in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Largest map file the reader takes in.
constexpr std::size_t MaxMapFileBytes = 64u * 1024u * 1024u;

// The whole file, opened for reading only and without blocking. Throws
// FileError, or UserError for a file over MaxMapFileBytes or one that is no
// regular file (a pipe, device or socket is refused before it is read).
std::string ReadFileBytes(const std::string& path);

// Writes the bytes to `path` safely: a temporary file created exclusively in
// the target's folder, written, flushed to disk and renamed over the target,
// which keeps its permission bits (and, where this process may, its owner and
// group). A symbolic link is saved through: the file it ends at is replaced.
// On any failure the temporary file is removed and the target stays byte for
// byte as it was; nothing is ever written in place. Throws FileError with the
// classic code of the call that failed (a folder that forbids new files gives
// "File access denied"), or UserError for a target that is no regular file or
// a loop of links. Paths are bytes, passed to the system unchanged.
void WriteFileSafely(const std::string& path, std::string_view bytes);

} // namespace kv
