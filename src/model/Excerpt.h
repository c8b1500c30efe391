// A bounded piece of any text a message quotes: a file may hold a name or a
// width of many megabytes, and a message must stay one readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// The most characters of a text any message quotes.
constexpr std::size_t MaxQuotedChars = 60;

// What marks a quoted text as cut.
constexpr std::string_view CutMarker = "...";

// Windows-1250 bytes (one character each): the text itself when it has at
// most `max` characters, else its first `max` followed by CutMarker.
std::string Excerpt(std::string_view text, std::size_t max = MaxQuotedChars);

// The same for UTF-8 text, never cutting inside a character; bytes that are
// no UTF-8 count one character each.
std::string ExcerptUtf8(std::string_view text, std::size_t max = MaxQuotedChars);

} // namespace kv
