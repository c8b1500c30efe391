/*
 * Pins the exact wording and codes of the error types and the bounds of the excerpts that messages
 * quote. The first two tests go from a code to its text and from an errno to its code, the third
 * covers the closing full stop, and the last two tie the sixty-unit cut to the message of
 * ConvertError. Expected texts are spelled out, so changing a message means changing it here too.
 */
#include "model/Errors.h"
#include "model/Excerpt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace kv;

TEST(FileError, MessagesByCode) {
    // 32 has no text of its own, so it shows the generic form that carries the number.
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
    };
    for (const auto& [code, message] : cases) {
        EXPECT_EQ(FileError(code).what(), std::string(message));
        EXPECT_EQ(FileError(code).code(), code);
    }
}

TEST(FileError, FromErrno) {
    const auto dir = std::filesystem::temp_directory_path();
    // Neither file exists. The first has a parent folder that does, the second lacks even that,
    // and this alone turns the same ENOENT into 2 or 3.
    const std::string inExisting = (dir / "kv-no-such-file.XML").string();
    const std::string inMissing = (dir / "kv-no-such-folder" / "a.XML").string();
    EXPECT_EQ(FileError::FromErrno(ENOENT, inExisting).code(), 2);
    EXPECT_EQ(FileError::FromErrno(ENOENT, inMissing).code(), 3);
    EXPECT_EQ(FileError::FromErrno(ENOTDIR).code(), 3);
    EXPECT_EQ(FileError::FromErrno(EMFILE).code(), 4);
    EXPECT_EQ(FileError::FromErrno(EACCES).code(), 5);
    EXPECT_EQ(FileError::FromErrno(EISDIR).code(), 5);
    EXPECT_EQ(FileError::FromErrno(ENOSPC).code(), 101);
    EXPECT_EQ(FileError::FromErrno(EFBIG).what(), std::string("Disk full"));
    // An errno equal to one of the classic codes keeps the generic text.
    EXPECT_EQ(FileError::FromErrno(100).what(), std::string("I/O error 100"));
    // EIO is 5 on Linux, so the text wanted is "I/O error 5" and not "File access denied", which
    // belongs to code 5.
    EXPECT_EQ(FileError::FromErrno(EIO).what(), "I/O error " + std::to_string(EIO));
}

TEST(ErrorDisplayText, FullStopAfterLettersAndDigits) {
    // The last byte decides: one that sorts after "." gets a stop, while "." itself and "-", just
    // below it, get none.
    EXPECT_EQ(ErrorDisplayText("'1.5' is not a valid integer value"),
              "'1.5' is not a valid integer value.");
    EXPECT_EQ(ErrorDisplayText("I/O error 32"), "I/O error 32.");
    EXPECT_EQ(ErrorDisplayText("Done."), "Done.");
    EXPECT_EQ(ErrorDisplayText("Really!"), "Really!");
    EXPECT_EQ(ErrorDisplayText("a-"), "a-");
    EXPECT_EQ(ErrorDisplayText("path/"), "path/."); // "/" sorts after "."
    EXPECT_EQ(ErrorDisplayText(""), "");
    // As a signed char 0x9A is negative and would sort before ".", so the comparison has to be
    // unsigned.
    EXPECT_EQ(ErrorDisplayText("\x9A"), "\x9A.");
}

TEST(Excerpt, QuotesABoundedPiece) {
    const auto times = [](int n, const std::string& piece) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += piece;
        }
        return s;
    };
    const std::string c = "\xC4\x8D"; // one character in UTF-8, two in Windows-1250
    // The two columns count differently. 61 times c is 122 bytes: cp1250 stops at 60 bytes, which
    // is 30 of them, and utf8 at 60 characters. In the last row 59 x and one c make 61 bytes but
    // 60 characters, so only cp1250 cuts, in the middle of c.
    const struct {
        std::string text, cp1250, utf8;
    } cases[] = {
        {"", "", ""},
        {times(60, "x"), times(60, "x"), times(60, "x")},
        {times(61, "x"), times(60, "x") + "...", times(60, "x") + "..."},
        {times(61, c), times(30, c) + "...", times(60, c) + "..."},
        // Bytes that are no UTF-8 count one each and are never split off.
        {times(61, "\xC4"), times(60, "\xC4") + "...", times(60, "\xC4") + "..."},
        {times(59, "x") + c, times(59, "x") + "\xC4...", times(59, "x") + c},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Excerpt(k.text), k.cp1250);
        EXPECT_EQ(ExcerptUtf8(k.text), k.utf8);
    }
}

TEST(ConvertError, QuotesAtMostSixtyCharacters) {
    EXPECT_STREQ(ConvertError("1.5").what(), "'1.5' is not a valid integer value");
    const std::string huge(1 << 20, '7');
    // The message stays short for a megabyte of input, while text() still returns all of it.
    const ConvertError e(huge + "x");
    EXPECT_EQ(e.what(), "'" + std::string(60, '7') + "...' is not a valid integer value");
    EXPECT_EQ(e.text(), huge + "x");
}
