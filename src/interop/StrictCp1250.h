// Unicode text back to a map's Windows-1250 bytes, refusing what the code page
// cannot hold: saving such a character as "?" would change the map unasked.
#pragma once

#include <QString>

#include <string>

namespace kvmap {

// The bytes of `text`; or, when a character has no Windows-1250 byte, empty
// bytes and `problem` naming the first such character: "the character U+20AC
// (at 3) has no Windows-1250 byte", 3 counting UTF-16 units.
struct Cp1250Bytes {
    std::string bytes;
    std::string problem;
};
Cp1250Bytes StrictCp1250(const QString& text);

} // namespace kvmap
