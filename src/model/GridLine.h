// The cells a straight stroke of the pointer passes over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kv {

// Calls visit(ci, ri) for each cell the straight segment from pixel (x0, y0)
// to pixel (x1, y1) passes over, in order from the first to the last, each
// once: |ci1 - ci0| + |ri1 - ri0| + 1 cells. Cells are square, cs pixels a
// side, and indexed as the pointer's cell is: pixel / cs, by truncating
// division (so a pixel less than one cell left of or above the image still
// counts as index 0; shifting a negative pixel by cs - 1 turns that into the
// floor division the walk counts on, and changes nothing at or right of 0).
//
// The pointer's point is its pixel's centre. The line is 4-connected: each
// cell shares a side with the one before, so a painted wall has no diagonal
// gap to slip through; where the segment meets a corner exactly, the column
// changes first. Integer arithmetic throughout: coordinates are doubled so
// that a pixel's centre is odd and a cell's edge even, and the next edge is
// the one with the smaller distance over speed, compared by cross products.
// Pixels are held to +-2^28, beyond any screen and any map of 100 cells of
// 65,535 pixels, so that the products stay within 64 bits.
template <class Visit>
void WalkSegment(int x0, int y0, int x1, int y1, std::uint16_t cs, Visit&& visit) {
    const std::int64_t side = 2 * std::int64_t{std::max<std::uint16_t>(cs, 1)};
    const auto doubled = [side](int p) {
        const std::int64_t held = std::clamp<std::int64_t>(p, -(1 << 28), 1 << 28);
        return 2 * (held < 0 ? held + side / 2 - 1 : held) + 1;
    };
    const auto cell = [side](std::int64_t v) { return v >= 0 ? v / side : -((-v - 1) / side) - 1; };
    const std::int64_t ax = doubled(x0), ay = doubled(y0), bx = doubled(x1), by = doubled(y1);
    std::int64_t cx = cell(ax), cy = cell(ay);
    const std::int64_t endX = cell(bx), endY = cell(by);
    const std::int64_t dx = std::llabs(bx - ax), dy = std::llabs(by - ay);
    const int sx = bx < ax ? -1 : 1;
    const int sy = by < ay ? -1 : 1;
    // Distance from the start to the next column and row edge the segment meets.
    std::int64_t toColumn = sx > 0 ? (cx + 1) * side - ax : ax - cx * side;
    std::int64_t toRow = sy > 0 ? (cy + 1) * side - ay : ay - cy * side;
    visit(static_cast<int>(cx), static_cast<int>(cy));
    while (cx != endX || cy != endY) {
        // toColumn / dx <= toRow / dy: the column edge comes first (or with the row's).
        const bool column = cy == endY || (cx != endX && toColumn * dy <= toRow * dx);
        if (column) {
            cx += sx;
            toColumn += side;
        } else {
            cy += sy;
            toRow += side;
        }
        visit(static_cast<int>(cx), static_cast<int>(cy));
    }
}

} // namespace kv
