// The differences between two maps as the editor holds them after opening
// each: property texts, description lines and cells, one line each.
#pragma once

#include "mapfile/MapFile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvmap {

// Turns map and editor texts (Windows-1250 bytes) into printable text; the
// lines' own words and arrows are UTF-8.
using TextShower = std::function<std::string(std::string_view)>;

// The columns and rows of the grid a save of these fields would write: rows
// 1..min(H, 100), columns 1..min(W, 100), by the integer conversion; none
// when a size text is not an integer (the save would fail) or below 1.
struct CellRange {
    int columns = 0;
    int rows = 0;
};
CellRange CellsToCompare(const kv::MapFields& fields);

// The lines, in this order: properties (name, width, height, speed, limit,
// author, min, max), description lines, then cells row by row, left to right.
std::vector<std::string> DiffMaps(const kv::MapFields& fieldsA, const kv::Grid& gridA,
                                  const kv::MapFields& fieldsB, const kv::Grid& gridB,
                                  const TextShower& shown);

} // namespace kvmap
