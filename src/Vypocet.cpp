/*
 * Converts between field texts and 32-bit integers, and escapes and unescapes ampersands for
 * labels. A map size passes two stages: IsNumber screens both texts, then StrToInt converts them
 * through TryStrToInt. The stages accept different forms, so a text can fail either by an empty
 * result or by ConvertError.
 */
#include "Vypocet.h"

#include "model/Errors.h"

namespace kv {

std::string IntToText(std::int32_t value) {
    return std::to_string(value);
}

std::string ReplaceChar(std::string_view source, char ch, std::string_view replacement) {
    std::string result;
    result.reserve(source.size());
    for (char c : source) {
        if (c == ch) {
            result.append(replacement);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One left-to-right scan; it succeeds only if the index reaches the end, so a trailing space
// fails. Digits may be missing on either side of the point, but not after an exponent.
bool IsDecimalNumberForm(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n && t[i] == ' ') {
        ++i;
    }
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    if (i >= n) {
        return false; // something must follow the spaces and the sign
    }
    while (i < n && IsDigit(t[i])) {
        ++i;
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && IsDigit(t[i])) {
            ++i;
        }
    }
    if (i < n && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (i >= n || !IsDigit(t[i])) {
            return false;
        }
        while (i < n && IsDigit(t[i])) {
            ++i;
        }
    }
    return i == n;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool IsNumber(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    if (IsDecimalNumberForm(text)) {
        return true;
    }
    // An at sign followed by binary digits also counts as a number, though TryStrToInt has no such
    // form.
    if (text[0] == '@' && text.size() >= 2) {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] != '0' && text[i] != '1') {
                return false;
            }
        }
        return true;
    }
    return false;
}

// On failure `value` keeps its old content. The hex marker is looked for before the sign, so
// "-$10" is refused while "$10" gives 16.
bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    std::string_view rest = text.substr(i);
    std::size_t markerLen = 0;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        markerLen = 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        markerLen = 1;
    }
    if (markerLen > 0) {
        std::string_view digits = rest.substr(markerLen);
        if (digits.empty()) {
            return false;
        }
        std::uint64_t v = 0;
        for (char c : digits) {
            const int h = HexValue(c);
            if (h < 0) {
                return false;
            }
            v = v * 16 + static_cast<unsigned>(h);
            // Checked after each digit, so v stays below 2^36 and cannot overflow however long the
            // text is.
            if (v > 0xFFFFFFFFull) {
                return false;
            }
        }
        // The upper half wraps to negative: "$FFFFFFFF" gives -1.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return false;
    }
    std::int64_t v = 0;
    for (char c : rest) {
        if (!IsDigit(c)) {
            return false;
        }
        v = v * 10 + (c - '0');
        // One above the positive maximum must pass here, as the sign is applied later:
        // "-2147483648" is valid, and the check below refuses it without the minus.
        if (v > 2147483648LL) {
            return false;
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > 2147483647LL) {
        return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        throw ConvertError(std::string(text));
    }
    return value;
}

// Empty when a text is no number or a side is not positive. "1.5" passes IsNumber but makes
// StrToInt throw; "$10" would convert, yet IsNumber stops it.
std::optional<MapSize> MapSizeFromTexts(std::string_view widthText, std::string_view heightText) {
    if (!IsNumber(widthText) || !IsNumber(heightText)) {
        return std::nullopt;
    }
    const std::int32_t w = StrToInt(widthText);
    if (w <= 0) {
        return std::nullopt;
    }
    // Converted only after the width is accepted: width "0" with height "1.5" returns empty, width
    // "5" throws.
    const std::int32_t h = StrToInt(heightText);
    if (h <= 0) {
        return std::nullopt;
    }
    return MapSize{w, h};
}

// Doubling lets LabelShownText restore the message: "a&b" becomes "a&&b" and reads back as "a&b".
std::string ShowErrorLabel(std::string_view message) {
    return ReplaceChar(message, '&', "&&");
}

// A pair yields one ampersand, a single one vanishes, even at the end: "&Open" gives "Open".
std::string LabelShownText(std::string_view label) {
    std::string shown;
    shown.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&') {
            if (i + 1 < label.size() && label[i + 1] == '&') {
                shown.push_back('&');
                // Skips the pair's second half, so four ampersands give two.
                ++i;
            }
            continue;
        }
        shown.push_back(label[i]);
    }
    return shown;
}

} // namespace kv
