#include "platform/Cp1250.h"

#include <QHash>
#include <QStringDecoder>
#include <array>
#include <stdexcept>

namespace kv {

namespace {

// Built once from Qt's own decoder (ICU), which maps the five bytes the code
// page leaves undefined to the control characters of the same number.
struct Cp1250Tables {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;
    // Every UTF-16 unit's byte, "?" where the code page has none: a field may
    // hold megabytes, converted at every edit.
    std::array<char, 65536> toByte{};

    Cp1250Tables() {
        QStringDecoder decoder("windows-1250");
        if (!decoder.isValid()) {
            throw std::runtime_error("Qt has no windows-1250 codec");
        }
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            if (s.size() != 1) {
                throw std::runtime_error("windows-1250 codec is not one-to-one");
            }
            toUnicode[b] = s.at(0).unicode();
            fromUnicode.insert(s.at(0).unicode(), static_cast<unsigned char>(b));
        }
        if (fromUnicode.size() != 256) {
            throw std::runtime_error("windows-1250 codec is not one-to-one");
        }
        toByte.fill('?');
        for (auto it = fromUnicode.cbegin(); it != fromUnicode.cend(); ++it) {
            toByte[it.key()] = static_cast<char>(it.value());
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
