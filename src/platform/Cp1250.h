// Windows-1250 <-> Unicode for showing the editor's byte texts in Qt widgets.
// Lossless for all 256 byte values, so a name read from a file is written back
// byte for byte.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kv {

QString FromCp1250(std::string_view bytes);

// A character the code page cannot hold becomes "?".
std::string ToCp1250(const QString& text);

} // namespace kv
