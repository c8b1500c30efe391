// The cells a straight stroke between two cells passes over.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kv {

// Calls visit(x, y) for each cell of the straight line from the centre of
// cell (x0, y0) to the centre of cell (x1, y1), in order from the first to
// the last, each once: |x1 - x0| + |y1 - y0| + 1 cells.
//
// The line is 4-connected: each cell shares a side with the one before, so a
// painted wall has no diagonal gap to slip through. It is the sequence of
// cells the segment enters, one side crossed at a time; where the segment
// meets a corner exactly, the column changes first. An integer error term
// (no division, no rounding) decides which side comes next: e is
// (2i + 1) * dy - (2j + 1) * dx after i column and j row steps, the
// difference of the segment's distances to the next column and row lines,
// and stays within -2 dx..2 dy.
template <class Visit> void WalkLine(int x0, int y0, int x1, int y1, Visit&& visit) {
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x1) - x0);
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y1) - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    std::int64_t e = dy - dx;
    int x = x0;
    int y = y0;
    visit(x, y);
    for (std::int64_t n = dx + dy; n > 0; --n) {
        if (e <= 0) {
            x += sx;
            e += 2 * dy;
        } else {
            y += sy;
            e -= 2 * dx;
        }
        visit(x, y);
    }
}

} // namespace kv
