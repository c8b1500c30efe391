/*
 * Turns failures into exceptions that already hold their wording. FromErrno reduces a system error
 * to one of the class's codes, and the constructor looks up the message for that code, so the two
 * agree. ErrorDisplayText works later, on the finished message.
 */
#include "model/Errors.h"

#include "model/Excerpt.h"

#include <cerrno>
#include <sys/stat.h>

namespace kv {

ConvertError::ConvertError(const std::string& text)
    : KvError("'" + Excerpt(text) + "' is not a valid integer value"), text_(text) {}

FileError::FileError(int code) : KvError(MessageFor(code)), code_(code) {}

std::string FileError::MessageFor(int code) {
    switch (code) {
    case FileNotFound:
        return "File not found";
    case InvalidFilename:
        return "Invalid filename";
    case TooManyOpenFiles:
        return "Too many open files";
    case AccessDenied:
        return "File access denied";
    case ReadBeyondEof:
        return "Read beyond end of file";
    case DiskFull:
        return "Disk full";
    case InvalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

namespace {
// Tests just the folder directly above the last component; any stat failure counts as missing.
// "maps/a" asks about "maps", while "a" and "/a" return false without a call.
bool ParentFolderMissing(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    struct stat st {};
    return ::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}
} // namespace

// err is a copy, so the stat made for ENOENT may overwrite errno without changing the result.
FileError FileError::FromErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        return FileError(ParentFolderMissing(path) ? InvalidFilename : FileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EILSEQ:
        return FileError(InvalidFilename);
    case EMFILE:
    case ENFILE:
        return FileError(TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
        return FileError(AccessDenied);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return FileError(DiskFull);
    default:
        // An errno that happens to equal one of the codes above must not
        // borrow its message.
        return FileError(err, "I/O error " + std::to_string(err));
    }
}

std::string ErrorDisplayText(const std::string& message) {
    // Unsigned, so that bytes from 0x80 up sort after "." even where char is signed. "Disk full"
    // gains a stop; text ending in ")" does not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

} // namespace kv
