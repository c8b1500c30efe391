// Map files: the writer and the reader, on the model and the property texts.
// The window and `kvmap` both use this; it brings the file input and output
// and the checks along.
#pragma once

#include "mapfile/MapCheck.h"
#include "mapfile/MapFileIo.h"
#include "mapfile/TextLines.h"
#include "model/MapModel.h"

#include <array>
#include <string>
#include <string_view>

namespace kv {

// The map's property texts as the window's fields hold them (Windows-1250
// bytes), and the description as the lines the memo shows.
struct MapFields {
    std::string name;          // Edit1
    std::string width = "10";  // ComboX
    std::string height = "10"; // ComboY
    std::string speed = "3";   // ComboBox2
    std::string limit = "4";   // ComboBox4
    std::string author;        // Edit2
    std::string min = "0";     // ComboBox5
    std::string max = "100";   // ComboBox6
    TextLines description;     // Memo1's displayed lines

    bool operator==(const MapFields&) const = default;
};

// The eight property texts by the names kvmap's forms and messages give
// them, in the order of the file.
struct PropertyText {
    const char* key;
    std::string MapFields::*member;
};
inline constexpr std::array<PropertyText, 8> PropertyTexts = {{
    {"name", &MapFields::name},
    {"width", &MapFields::width},
    {"height", &MapFields::height},
    {"speed", &MapFields::speed},
    {"limit", &MapFields::limit},
    {"author", &MapFields::author},
    {"min", &MapFields::min},
    {"max", &MapFields::max},
}};

// The part of the grid a map's file holds, decided as the writer decides it:
// the height text is converted always, the width text only when there is a
// row to write it in (either may throw ConvertError). Columns
// 1..clamp(W, 0, 100) of rows 1..min(H, 100); none when H < 1. `width` is W as
// given, from which the cell ids are made.
struct WrittenCells {
    int columns = 0;
    int rows = 0;
    std::int32_t width = 0;
};
WrittenCells CellsWritten(const MapFields& fields);

// Whether the file keeps a cell's army: only where the editor would draw and
// count one.
inline bool ArmyWritten(const MapCell& cell) {
    return cell.kind != KindZed && !cell.unitName.empty() && cell.unitCount != 0;
}

// The whole file, byte for byte. Converts the height text, then (when the
// height is at least 1) the width text, and throws ConvertError before
// anything exists if either is not an integer. Sizes outside the grid write
// columns 1..min(W, 100) of rows 1..min(H, 100) (none when negative), with ids
// from W as given.
std::string BuildMapFile(const MapFields& fields, const Grid& grid);

// Applies file bytes the way the editor opens a map: ClearMap, empty the
// description, then every pair of the tag scanner through a MapApplier
// (mapfile/MapReader.h). Fields whose tag the bytes do not hold keep their
// text. A description value adds its lines split at CR LF (a final CR LF ends
// the last line; an empty value adds none). Cell data that falls outside the
// grid (before any width, with a width of 0, or an id past column or row 100)
// is ignored. Throws ConvertError at a value the integer conversion rejects;
// what was applied before stays in grid and fields.
void ApplyMapBytes(std::string_view bytes, Grid& grid, MapFields& fields);

// BuildMapFile, then WriteFileSafely. A map whose file would exceed
// MaxMapFileBytes, and so could not be opened again, is refused with a
// UserError before anything is written.
void SaveMapFile(const std::string& path, const MapFields& fields, const Grid& grid);
// ReadFileBytes, then ApplyMapBytes.
void LoadMapFile(const std::string& path, Grid& grid, MapFields& fields);

} // namespace kv
