// The cells a straight stroke of the pointer passes over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kv {

// Calls visit(ci, ri) for each cell the straight segment from pixel (x0, y0)
// to pixel (x1, y1) passes over, in order from the first to the last, each
// once: |ci1 - ci0| + |ri1 - ri0| + 1 cells. Cells are indexed as the
// pointer's cell is, pixel / cs by truncating division, so their edges lie at
// ..., -(2cs - 1), -(cs - 1), cs, 2cs, ...: index 0 reaches from -(cs - 1) to
// cs - 1, every other index is cs pixels wide. The walk follows the real
// segment over those edges, also where it crosses into the image from left of
// or above it.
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
    const std::int64_t size = std::max<std::uint16_t>(cs, 1);
    const auto held = [](int p) { return std::clamp<std::int64_t>(p, -(1 << 28), 1 << 28); };
    // The first pixel of index k, as the truncating division gives it.
    const auto edge = [size](std::int64_t k) { return k >= 1 ? k * size : (k - 1) * size + 1; };
    const std::int64_t px0 = held(x0), py0 = held(y0), px1 = held(x1), py1 = held(y1);
    const std::int64_t ax = 2 * px0 + 1, ay = 2 * py0 + 1, bx = 2 * px1 + 1, by = 2 * py1 + 1;
    std::int64_t cx = px0 / size, cy = py0 / size;
    const std::int64_t endX = px1 / size, endY = py1 / size;
    const std::int64_t dx = std::llabs(bx - ax), dy = std::llabs(by - ay);
    const int sx = bx < ax ? -1 : 1;
    const int sy = by < ay ? -1 : 1;
    // Distance from the start to the edge by which the segment leaves index
    // c, going in direction s.
    const auto toEdge = [&edge](std::int64_t c, int s, std::int64_t from) {
        return s > 0 ? 2 * edge(c + 1) - from : from - 2 * edge(c);
    };
    visit(static_cast<int>(cx), static_cast<int>(cy));
    while (cx != endX || cy != endY) {
        // toColumn / dx <= toRow / dy: the column edge comes first (or with the row's).
        const bool column =
            cy == endY || (cx != endX && toEdge(cx, sx, ax) * dy <= toEdge(cy, sy, ay) * dx);
        if (column) {
            cx += sx;
        } else {
            cy += sy;
        }
        visit(static_cast<int>(cx), static_cast<int>(cy));
    }
}

} // namespace kv
