// The errors that end an event handler and reach the application's error
// display. Each carries the exact message the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

class KvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text the integer conversion does not accept.
// The message quotes a bounded piece of the text; text() is all of it.
class ConvertError : public KvError {
public:
    explicit ConvertError(const std::string& text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A failed file operation, with the classic I/O error code.
class FileError : public KvError {
public:
    enum Code : int {
        FileNotFound = 2,
        InvalidFilename = 3,
        TooManyOpenFiles = 4,
        AccessDenied = 5,
        ReadBeyondEof = 100,
        DiskFull = 101,
        InvalidNumericInput = 106,
    };
    explicit FileError(int code);
    int code() const { return code_; }

    static std::string MessageFor(int code);
    // Maps errno of a failed call on `path` to the classic code. A missing
    // folder on the way to the file counts as an invalid name, a missing file
    // as not found.
    static FileError FromErrno(int err, const std::string& path = {});

private:
    FileError(int code, const std::string& message) : KvError(message), code_(code) {}
    int code_;
};

// Any other failure the editor reports with its own text (for example a map
// file too large to open).
class UserError : public KvError {
public:
    using KvError::KvError;
};

// The text the application's error display shows for a message: a full stop
// is appended when the last character sorts after ".".
std::string ErrorDisplayText(const std::string& message);

} // namespace kv
