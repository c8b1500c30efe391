#include "platform/Cp1250.h"

#include "mapfile/Cp1250Text.h"

#include <array>

namespace kv {

namespace {

// The code page's characters (Cp1250Char), and every UTF-16 unit's byte, "?"
// where the code page has none: a field may hold megabytes, converted at every
// edit.
struct Cp1250Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<char, 65536> toByte{};

    Cp1250Tables() {
        toByte.fill('?');
        for (int b = 0; b < 256; ++b) {
            toUnicode[b] = Cp1250Char(static_cast<unsigned char>(b));
            toByte[toUnicode[b]] = static_cast<char>(b);
        }
    }
};

const Cp1250Tables& Tables() {
    static const Cp1250Tables tables;
    return tables;
}

} // namespace

QString FromCp1250(std::string_view bytes) {
    const auto& t = Tables();
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        d[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    }
    return out;
}

std::string ToCp1250(const QString& text) {
    const auto& t = Tables();
    std::string out(static_cast<std::size_t>(text.size()), '\0');
    std::size_t n = 0;
    const ushort* s = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(s[i + 1])) {
            ++i; // one character outside the BMP: one substitute
        }
        out[n++] = t.toByte[c];
    }
    out.resize(n);
    return out;
}

} // namespace kv
