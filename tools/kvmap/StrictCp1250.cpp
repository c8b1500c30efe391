/*
 * Turns a text into Windows-1250 bytes only if converting them back gives the same text; otherwise
 * returns no bytes and a message naming the first character that fails.
 */
#include "StrictCp1250.h"

#include "platform/Cp1250.h"

#include <cstdio>

namespace kvmap {

Cp1250Bytes StrictCp1250(const QString& text) {
    std::string bytes = kv::ToCp1250(text);
    if (kv::FromCp1250(bytes) == text) {
        return {std::move(bytes), {}};
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString one = text.mid(i, 1);
        // i counts UTF-16 units from 0, so "aЖ" is reported as U+0416 (at 1).
        if (text.at(i).isSurrogate() || kv::FromCp1250(kv::ToCp1250(one)) != one) {
            char32_t c = text.at(i).unicode();
            // A surrogate pair is one character in two units, so its halves are joined for the
            // code point.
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
