// Windows-1250, the map files' code page, without Qt: the character of each
// byte, and map texts as UTF-8 for a terminal. Every byte has a character (the
// five the code page leaves undefined are the control characters of the same
// number), so a text shown and read back is the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The Unicode character of a Windows-1250 byte.
char16_t Cp1250Char(unsigned char byte);

// Appends `bytes` as UTF-8.
void AppendCp1250AsUtf8(std::string& out, std::string_view bytes);

} // namespace kv
