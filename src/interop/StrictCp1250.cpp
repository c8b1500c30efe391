#include "interop/StrictCp1250.h"

#include "platform/Cp1250.h"

#include <cstdio>
#include <string_view>

namespace kvmap {

namespace {

// Whether `bytes` read back give `text`, compared a piece at a time: a text
// may be tens of MiB, and its round trip need not be held whole. Each byte
// reads back as one UTF-16 unit.
bool RoundTrips(const std::string& bytes, const QString& text) {
    if (bytes.size() != static_cast<std::size_t>(text.size())) {
        return false;
    }
    constexpr std::size_t Piece = 1 << 16;
    for (std::size_t at = 0; at < bytes.size(); at += Piece) {
        const std::string_view piece = std::string_view(bytes).substr(at, Piece);
        if (kv::FromCp1250(piece) !=
            QStringView(text).sliced(static_cast<qsizetype>(at),
                                     static_cast<qsizetype>(piece.size()))) {
            return false;
        }
    }
    return true;
}

} // namespace

Cp1250Bytes StrictCp1250(const QString& text) {
    std::string bytes = kv::ToCp1250(text);
    if (RoundTrips(bytes, text)) {
        return {std::move(bytes), {}};
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString one = text.mid(i, 1);
        if (text.at(i).isSurrogate() || kv::FromCp1250(kv::ToCp1250(one)) != one) {
            char32_t c = text.at(i).unicode();
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            }
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            return {{},
                    std::string("the character ") + code + " (at " + std::to_string(i) +
                        ") has no Windows-1250 byte"};
        }
    }
    return {{}, "the text has no Windows-1250 form"}; // not reached: some character differs
}

} // namespace kvmap
