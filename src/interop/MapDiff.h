// The differences between two maps as the editor holds them after opening
// each: property texts, description lines and cells, one line each.
#pragma once

#include "mapfile/MapFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// A rectangle of cells: columns x..x + columns - 1 of rows y..y + rows - 1,
// both from 0 as the status bar counts them.
struct CellBlock {
    int x = 0;
    int y = 0;
    int columns = 1;
    int rows = 1;
    bool operator==(const CellBlock&) const = default;
};

// Covers the changed cells of a field `columns` wide with rectangles of one
// change each, none overlapping: changes[y * columns + x] is 0 for a cell
// unchanged and the same value for cells changed the same way. Each rectangle
// starts at the first cell, row by row, that none covers yet, and is the
// largest of that cell's change that starts there (of two as large, the
// wider); they come in that order.
std::vector<CellBlock> GroupChanges(const std::vector<std::uint32_t>& changes, int columns);

// The texts diff and show give a cell: its kind (norm, baz, sk, zed, else the
// number), and its army as the status bar shows it, a count without a name,
// which the map draws as an army though the status bar shows none, following
// in brackets. x and y are the grid's, from 1.
std::string KindName(std::uint8_t kind);
void AppendArmy(std::string& out, const kv::Grid& grid, int x, int y, const TextShower& shown);
bool HasArmy(const kv::MapCell& cell);

// Gives `sink` the lines, in this order: properties (name, width, height,
// speed, limit, author, min, max), description lines, then cells row by row,
// left to right, neighbouring cells changed the same way as one rectangle's
// line (GroupChanges), a cell's terrain before its army; the first
// limits.printed of them, counting the rest.
// Time is linear in the maps' sizes for the alignment's bounded work, and no
// line past the printed ones is made.
DiffCount DiffMaps(const kv::MapFields& fieldsA, const kv::Grid& gridA,
                   const kv::MapFields& fieldsB, const kv::Grid& gridB, const TextShower& shown,
                   const LineSink& sink, const DiffLimits& limits = {});

} // namespace kvmap
