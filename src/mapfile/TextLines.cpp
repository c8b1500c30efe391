/*
 * Stores the lines back to back in text_ and the end offset of each in ends_, so a line begins
 * where the one before it ends: "ab", "" and "c" give "abc" with ends 2, 2, 3. The offsets are 32
 * bits wide, so both ways of adding check the total length before they change anything.
 */
#include "mapfile/TextLines.h"

#include "model/Errors.h"

#include <cstring>
#include <limits>
#include <ostream>

namespace kv {

void TextLines::push_back(std::string_view line) {
    // Written as a subtraction, which cannot wrap because text_ never grows past the limit.
    if (line.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
        throw UserError("Popis mapy je prilis dlouhy!");
    }
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void TextLines::AppendSplitAtCrlf(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
        throw UserError("Popis mapy je prilis dlouhy!");
    }
    // Find the line ends first: room for all of them at once keeps a text of
    // millions of lines from reallocating again and again.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t count = 0;
    for (const char* p = begin; p + 1 < end; ++p) {
        count += (p[0] == '\r') & (p[1] == '\n');
    }
    // Each CR LF takes two bytes out of what is stored: "a\r\nb" has 4 bytes and count 1, so this
    // asks for 2 more lines and 2 more bytes.
    reserve(size() + count + 1, bytes() + text.size() - 2 * count);
    // Each line's bytes in one copy; the ends follow from the copies.
    const char* line = begin;
    // Ends with the last counted CR LF, so p[1] is never read past the text.
    for (const char* p = begin; count > 0; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            text_.append(line, static_cast<std::size_t>(p - line));
            ends_.push_back(static_cast<std::uint32_t>(text_.size()));
            // Moves p onto the LF, which the loop's own step then passes, and starts the next line
            // right after it.
            line = ++p + 1;
            --count;
        }
    }
    // Bytes after the last CR LF are a line of their own; "a\r\n" leaves none.
    if (line != end) {
        text_.append(line, static_cast<std::size_t>(end - line));
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
}

void TextLines::AppendEachEndedBy(std::string& out, std::string_view end) const {
    const std::size_t start = out.size();
    // Sized once for all lines and ends, so the copies below write through a pointer that stays
    // valid.
    out.resize(start + text_.size() + size() * end.size());
    char* to = out.data() + start;
    std::uint32_t from = 0;
    for (const std::uint32_t lineEnd : ends_) {
        std::memcpy(to, text_.data() + from, lineEnd - from);
        to += lineEnd - from;
        std::memcpy(to, end.data(), end.size());
        to += end.size();
        from = lineEnd;
    }
}

bool operator==(const TextLines& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

void PrintTo(const TextLines& lines, std::ostream* os) {
    *os << "{";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        *os << (i ? ", \"" : "\"") << lines[i] << "\"";
    }
    *os << "}";
}

} // namespace kv
