// The differences between two maps as the editor holds them after opening
// each: property texts, description lines and cells, one line each.
#pragma once

#include "mapfile/MapFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvmap {

// Appends map and editor texts (Windows-1250 bytes) to `out` as printable
// text; the lines' own words and arrows are UTF-8.
using TextShower = std::function<void(std::string& out, std::string_view text)>;

// Takes each printed line, without its line break, as soon as it is made.
using LineSink = std::function<void(const std::string& line)>;

// The columns and rows of the grid a save of these fields would write: rows
// 1..min(H, 100), columns 1..min(W, 100), by the integer conversion; none
// when a size text is not an integer (the save would fail) or below 1.
struct CellRange {
    int columns = 0;
    int rows = 0;
};
CellRange CellsToCompare(const kv::MapFields& fields);

// How much a diff prints and how hard it looks for the fewest line changes.
struct DiffLimits {
    // Lines printed; the differences past them are only counted.
    std::size_t printed = 100;
    // The alignment of the description lines between the first and the last
    // that differ looks for at most this many removed and added lines, and
    // stops after this many steps (a line comparison, or a byte of equal
    // lines compared); past either it pairs those lines by position.
    std::size_t alignedEdits = 4096;
    std::uint64_t alignSteps = std::uint64_t{1} << 26;
};

struct DiffCount {
    std::uint64_t differences = 0; // printed or not
    std::uint64_t printed = 0;
    bool paired = false; // description lines were paired by position
};

// Gives `sink` the lines, in this order: properties (name, width, height,
// speed, limit, author, min, max), description lines, then cells row by row,
// left to right; the first limits.printed of them, counting the rest.
// Time is linear in the maps' sizes for the alignment's bounded work, and no
// line past the printed ones is made.
DiffCount DiffMaps(const kv::MapFields& fieldsA, const kv::Grid& gridA,
                   const kv::MapFields& fieldsB, const kv::Grid& gridB, const TextShower& shown,
                   const LineSink& sink, const DiffLimits& limits = {});

} // namespace kvmap
