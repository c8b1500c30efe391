// The status bar's texts of a cell, which `kvmap diff` also prints: plain
// text helpers, no window and no Qt.
#pragma once

#include "model/MapModel.h"

#include <string>

namespace kv {

// Status bar panel 0: the Windows-1250 character 65 + cx (mod 256), " : ", cy.
std::string StatusPositionText(int cx, int cy);

// Status bar panel 1 for the cell (cx + 1, cy + 1): "count x name", or
// "bez armády" when the cell has no name or lies outside the grid.
std::string StatusArmyText(const Grid& grid, int cx, int cy);

} // namespace kv
