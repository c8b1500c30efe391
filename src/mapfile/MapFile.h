// Map files: the writer and the reader, on the model and the property texts.
// The window and `kvmap` both use this.
#pragma once

#include "model/MapModel.h"

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The map's property texts as the window's fields hold them (Windows-1250
// bytes), and the description as the lines the memo shows.
struct MapFields {
    std::string name;        // Edit1
    std::string width = "10";  // ComboX
    std::string height = "10"; // ComboY
    std::string speed = "3";   // ComboBox2
    std::string limit = "4";   // ComboBox4
    std::string author;      // Edit2
    std::string min = "0";     // ComboBox5
    std::string max = "100";   // ComboBox6
    std::vector<std::string> description; // Memo1's displayed lines
};

// ---- Writer ----

// The whole file, byte for byte. Converts the height text, then (when the
// height is at least 1) the width text, and throws ConvertError before
// anything exists if either is not an integer.
std::string BuildMapFile(const MapFields& fields, const Grid& grid);

// Writes the bytes to `path` safely: a temporary file renamed over the old one,
// so a failure never destroys or truncates the file that was there. Throws
// FileError with the classic code on failure.
void WriteFileSafely(const std::string& path, std::string_view bytes);

// ---- Reader ----

// Largest map file the reader takes in.
constexpr std::size_t MaxMapFileBytes = 64u * 1024u * 1024u;

// The whole file, opened for reading only. Throws FileError, or UserError for
// a file over MaxMapFileBytes.
std::string ReadFileBytes(const std::string& path);

// Applies file bytes the way the editor opens a map: ClearMap, empty the
// description, then the tag scanner and ApplyTag. Fields whose tag the bytes
// do not hold keep their text. Throws ConvertError at a value the integer
// conversion rejects; what was applied before stays in grid and fields.
void ApplyMapBytes(std::string_view bytes, Grid& grid, MapFields& fields);

} // namespace kv
