// What the JSON forms of a map and of a block of cells share: a Windows-1250
// text as a JSON string, and the checks of a parsed value, each refusal a
// MapJsonError naming the place the way a program would reach it
// ("cells[3][7]", "armies[2].count").
#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvmap::jsonvalues {

// Each Windows-1250 byte as it stands inside a JSON string, escaped as Qt
// escapes it; a text's string is its bytes' forms in turn.
const std::array<std::string, 256>& StringForms();
// The bytes as a JSON string, quotes and all.
std::string QuotedString(std::string_view bytes);

// Throws MapJsonError "path: what".
[[noreturn]] void Refuse(const std::string& path, const std::string& what);

// What a value is, as a message names it: "a string", "true or false" ...
const char* TypeName(const QJsonValue& v);

// "column 8, row 4"
std::string Cell(int x, int y);

// Refuses a missing value, or one not of `type` ("a string expected, not a
// number").
void Expect(const QJsonValue& v, QJsonValue::Type type, const std::string& path,
            const char* expected);
// A whole number within lo..hi.
std::int64_t WholeNumber(const QJsonValue& v, const std::string& path, std::int64_t lo,
                         std::int64_t hi);
// The Windows-1250 bytes of a JSON string; a character the code page lacks is
// refused.
std::string Cp1250Text(const QJsonValue& v, const std::string& path);
// A key as a message shows it: Windows-1250, at most the quoted length.
std::string KeyText(const QString& key);
// Where a parse error lies, as a text editor counts: "line 3, column 7".
std::string Where(std::string_view json, qsizetype offset);

} // namespace kvmap::jsonvalues
