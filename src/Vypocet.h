// Small stateless helpers for the texts of the window's fields. Texts are
// single-byte Windows-1250 strings.
#pragma once

#include "model/MapModel.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Decimal text of a signed 32-bit value: "-7", "0", "100".
std::string IntToText(std::int32_t value);

// Every occurrence of ch (compared as a byte) replaced by replacement.
std::string ReplaceChar(std::string_view source, char ch, std::string_view replacement);

// Whether a field text is a number: decimal, with optional point and exponent
// after leading spaces and a sign, or "@" followed by binary digits.
bool IsNumber(std::string_view text);

// The integer conversion of field texts and file values. Accepts leading
// spaces, then a signed decimal in the 32-bit range, or (without sign) "$",
// "x", "X", "0x" or "0X" and hexadecimal digits taken as a 32-bit pattern.
// Throws ConvertError for anything else.
std::int32_t StrToInt(std::string_view text);

// Like StrToInt, but reports failure instead of throwing.
bool TryStrToInt(std::string_view text, std::int32_t& value);

// A map's size as its width and height texts give it, each at least 1 and
// possibly far beyond the grid.
struct MapSize {
    std::int32_t width;
    std::int32_t height;
    // The columns and rows of it the grid holds.
    int columns() const { return std::min<std::int32_t>(width, GridMax); }
    int rows() const { return std::min<std::int32_t>(height, GridMax); }
};

// The size rule, as the editor applies it before drawing or painting: both
// texts must pass IsNumber; then the width is converted (ConvertError) and must
// be above 0, then the height likewise. Nothing when a text stops it silently.
std::optional<MapSize> MapSizeFromTexts(std::string_view widthText, std::string_view heightText);

// The label text ShowError hands its dialog: every "&" doubled, so that the
// dialog, which takes a single "&" as an access-key marker, shows it plainly.
std::string ShowErrorLabel(std::string_view message);

// What a label with access-key markers shows: "&&" as "&", a single "&"
// dropped (it only underlines the next letter).
std::string LabelShownText(std::string_view label);

} // namespace kv
