/*
 * Converts between Windows-1250 text and JSON strings, and checks parsed JSON values before they
 * become numbers or bytes. The checkers first pass through Expect for presence and type, then
 * apply their own test. A failure ends in Refuse, which throws, so code after a check can rely on
 * it. The only shared state is the table of escaped bytes, built on first use and constant
 * afterwards.
 */
#include "interop/JsonValues.h"

#include "interop/MapJson.h"
#include "interop/StrictCp1250.h"

#include "model/Excerpt.h"
#include "platform/Cp1250.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace kvmap::jsonvalues {

namespace {

std::string NumberText(double d) {
    if (std::trunc(d) == d && std::fabs(d) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(d));
    }
    return QString::number(d).toStdString();
}

} // namespace

const char* TypeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "true or false";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

const std::array<std::string, 256>& StringForms() {
    static const std::array<std::string, 256> forms = [] {
        std::array<std::string, 256> out;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            // A QJsonDocument holds an array or object at its top, so the character is wrapped in
            // an array. The letter A serialises to five bytes, ["A"], of which 5 - 4 = 1 is kept
            // from offset 2.
            const QByteArray quoted =
                QJsonDocument(QJsonArray{kv::FromCp1250(std::string_view(&c, 1))})
                    .toJson(QJsonDocument::Compact);
            // Without the array's brackets and the string's quotes.
            out[static_cast<std::size_t>(b)].assign(quoted.constData() + 2,
                                                    static_cast<std::size_t>(quoted.size() - 4));
        }
        return out;
    }();
    return forms;
}

std::string QuotedString(std::string_view bytes) {
    const auto& forms = StringForms();
    std::string out = "\"";
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would give a negative index without the cast.
        out += forms[static_cast<unsigned char>(c)];
    }
    out += '"';
    return out;
}

void Refuse(const std::string& path, const std::string& what) {
    throw MapJsonError(path + ": " + what);
}

std::string Cell(int x, int y) {
    return "column " + std::to_string(x) + ", row " + std::to_string(y);
}

void Expect(const QJsonValue& v, QJsonValue::Type type, const std::string& path,
            const char* expected) {
    // Tested before the type, so that an absent key reads "missing" and not as a type mismatch.
    if (v.isUndefined()) {
        Refuse(path, "missing");
    }
    if (v.type() != type) {
        Refuse(path, std::string(expected) + " expected, not " + TypeName(v));
    }
}

std::int64_t WholeNumber(const QJsonValue& v, const std::string& path, std::int64_t lo,
                         std::int64_t hi) {
    Expect(v, QJsonValue::Double, path, "a whole number");
    const double d = v.toDouble();
    if (std::trunc(d) != d) {
        Refuse(path, NumberText(d) + " is no whole number");
    }
    // Compared as doubles before the cast, which is undefined for values int64 cannot hold. For 1
    // to 100, 101 is refused here, 2.5 already above.
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
        Refuse(path, NumberText(d) + " is out of range (" + std::to_string(lo) + " to " +
                         std::to_string(hi) + ")");
    }
    return static_cast<std::int64_t>(d);
}

std::string Cp1250Text(const QJsonValue& v, const std::string& path) {
    Expect(v, QJsonValue::String, path, "a string");
    Cp1250Bytes text = StrictCp1250(v.toString());
    if (!text.problem.empty()) {
        Refuse(path, text.problem);
    }
    // A member is not moved implicitly on return, hence std::move.
    return std::move(text.bytes);
}

std::string KeyText(const QString& key) {
    // Cutting before the conversion bounds the work for a huge key, while the one extra character
    // keeps it longer than the limit.
    return kv::Excerpt(kv::ToCp1250(key.left(static_cast<qsizetype>(kv::MaxQuotedChars) + 1)));
}

std::string Where(std::string_view json, qsizetype offset) {
    // A negative offset counts as the start, one past the text as its end.
    const auto end = static_cast<std::size_t>(
        std::clamp<qsizetype>(offset, 0, static_cast<qsizetype>(json.size())));
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (json[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

} // namespace kvmap::jsonvalues
