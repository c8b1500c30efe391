/*
 * Shortens text for quoting, counting bytes in one function and UTF-8 characters in the other; the
 * marker comes on top of max, so a cut result is longer than the limit.
 */
#include "model/Excerpt.h"

namespace kv {

std::string Excerpt(std::string_view text, std::size_t max) {
    if (text.size() <= max) {
        return std::string(text);
    }
    std::string out(text.substr(0, max));
    out += CutMarker;
    return out;
}

std::string ExcerptUtf8(std::string_view text, std::size_t max) {
    std::size_t at = 0;
    for (std::size_t chars = 0; at < text.size(); ++chars) {
        // Reached only while bytes remain, so a text of exactly max characters is returned uncut.
        if (chars == max) {
            std::string out(text.substr(0, at));
            out += CutMarker;
            return out;
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A lead byte without its continuation bytes counts alone.
        for (std::size_t i = 1; i < n; ++i) {
            // E2 82 41 breaks off at 41, so E2 counts alone and the scan resumes at 82.
            if (at + i >= text.size() ||
                (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                n = 1;
                break;
            }
        }
        at += n;
    }
    return std::string(text);
}

} // namespace kv
