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
    std::string name;                     // Edit1
    std::string width = "10";             // ComboX
    std::string height = "10";            // ComboY
    std::string speed = "3";              // ComboBox2
    std::string limit = "4";              // ComboBox4
    std::string author;                   // Edit2
    std::string min = "0";                // ComboBox5
    std::string max = "100";              // ComboBox6
    std::vector<std::string> description; // Memo1's displayed lines
};

// ---- Writer ----

// The whole file, byte for byte. Converts the height text, then (when the
// height is at least 1) the width text, and throws ConvertError before
// anything exists if either is not an integer. Sizes outside the grid write
// columns 1..min(W, 100) of rows 1..min(H, 100) (none when negative), with ids
// from W as given.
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
// do not hold keep their text. A description value adds its lines split at
// CR LF (a final CR LF ends the last line; an empty value adds none). Cell
// data that falls outside the grid (before any width, with a width of 0, or an
// id past column or row 100) is ignored. Throws ConvertError at a value the
// integer conversion rejects; what was applied before stays in grid and fields.
void ApplyMapBytes(std::string_view bytes, Grid& grid, MapFields& fields);

// ---- Whole commands without the dialogs ----

// BuildMapFile, then WriteFileSafely.
void SaveMapFile(const std::string& path, const MapFields& fields, const Grid& grid);
// ReadFileBytes, then ApplyMapBytes.
void LoadMapFile(const std::string& path, Grid& grid, MapFields& fields);

// ---- Checks for map makers (`kvmap check`) ----

struct MapFinding {
    std::size_t line;    // line of the file (from 1); 0 when it concerns the map as a whole
    std::string message; // plain English, bytes of the file quoted as they are
};

// Reads the bytes exactly as ApplyMapBytes does, into a grid and fields of its
// own, and lists, in file order, what the editor would ignore, cut, drop or
// refuse. A value the integer conversion rejects ends the list, as it ends the
// editor's read. The editor's own path does not pay for these checks.
std::vector<MapFinding> CheckMapBytes(std::string_view bytes);

} // namespace kv
