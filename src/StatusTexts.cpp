/*
 * Builds the two status texts for a zero-based cell position; the army lookup shifts it to the
 * grid's 1-based indexes.
 */
#include "StatusTexts.h"

#include "Vypocet.h"

namespace kv {

std::string StatusPositionText(int cx, int cy) {
    std::string text(1, static_cast<char>(static_cast<unsigned char>((65 + cx) & 0xFF)));
    text += " : ";
    text += IntToText(cy);
    return text;
}

std::string StatusArmyText(const Grid& grid, int cx, int cy) {
    const int x = cx + 1;
    const int y = cy + 1;
    if (x >= 0 && x <= GridMax && y >= 0 && y <= GridMax) {
        const MapCell& cell = grid[x][y];
        if (!cell.unitName.empty()) {
            return std::to_string(cell.unitCount) + " x " + cell.unitName.str();
        }
    }
    // Split literal: joined, the d would extend the hex escape.
    return "bez arm\xE1"
           "dy";
}

} // namespace kv
