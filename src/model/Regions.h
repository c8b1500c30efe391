// Edits of whole regions of the map: the cells of a line, a rectangle and a
// flood fill, and copying, clearing, pasting, moving and resizing blocks of
// cells. Plain C++ on the grid; the map window turns the pointer into calls.
// Each edit records its changes in an EditHistory, when given, as one step.
#pragma once

#include "model/MapModel.h"

#include <cstdint>
#include <vector>

namespace kv {

class EditHistory;

// The part of the grid that is the map: columns 1..columns, rows 1..rows,
// each within 0..100 (the size rule's size held to the grid; 0 for a size
// below 1).
struct MapArea {
    int columns = 0;
    int rows = 0;
    bool Contains(CellPos p) const { return p.x >= 1 && p.x <= columns && p.y >= 1 && p.y <= rows; }
};

// A rectangle of cells from (left, top), both counted from 1 like the grid.
struct CellRect {
    int left = 1;
    int top = 1;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool Contains(CellPos p) const {
        return p.x >= left && p.x <= right() && p.y >= top && p.y <= bottom();
    }
    bool operator==(const CellRect&) const = default;
};

// The rectangle with corners a and b, in any order (its width and height held
// to the int range).
CellRect RectBetween(CellPos a, CellPos b);
// The part of r within the map; CellRect{} when none.
CellRect ClipToMap(const CellRect& r, const MapArea& area);

// ---------------------------------------------------------------- shapes

// The end of a line from `from` towards `to`, held to the nearest of the
// eight directions 0, 45, 90 ... degrees: along an axis, the pointer's
// column or row; along a diagonal, the diagonal's cell nearest the pointer.
CellPos SnapLineEnd(CellPos from, CellPos to);
// The cells of a line from the centre of `from` to the centre of `to`, in
// order, gap-free as a stroke's are (each shares a side with the one before;
// WalkSegment). Cells off the map are left out.
std::vector<CellPos> LineCells(CellPos from, CellPos to, const MapArea& area);
// The cells of the rectangle between a and b, row by row; only its border
// when `outline`. Cells off the map are left out; the border of a rectangle
// reaching off the map is the part of its border on the map.
std::vector<CellPos> RectCells(CellPos a, CellPos b, bool outline, const MapArea& area);
// The 4-connected region of cells of the same terrain as `start`, within the
// map, in the order found; none when `start` is off the map.
std::vector<CellPos> FloodCells(const Grid& grid, CellPos start, const MapArea& area);

// ---------------------------------------------------------------- blocks

// A block of cells taken from the map: terrain and army of each, row by row.
// A wall carries no army.
struct Region {
    int width = 0;
    int height = 0;
    std::vector<MapCell> cells; // width * height, row by row from the top
    const MapCell& at(int col, int row) const {
        return cells[static_cast<std::size_t>(row) * width + col];
    }
    MapCell& at(int col, int row) { return cells[static_cast<std::size_t>(row) * width + col]; }
    bool operator==(const Region&) const = default;
};

// The largest block a region holds: the grid's.
inline constexpr int RegionMax = GridMax;

// The cells of r within the map (clipped first); an army on a wall is left
// behind. Empty region when nothing of r is on the map.
Region CopyRegion(const Grid& grid, const CellRect& r, const MapArea& area);
// Norm without an army on each cell of r within the map (cut, delete).
void ClearRegion(Grid& grid, const CellRect& r, const MapArea& area,
                 EditHistory* history = nullptr);
// The region's cells with its top left at `at`; cells falling off the map are
// dropped. Each pasted cell replaces terrain and army (a wall lands without
// one, whatever the region holds).
void PasteRegion(Grid& grid, const Region& region, CellPos at, const MapArea& area,
                 EditHistory* history = nullptr);
// The cells of r (clipped to the map) to r moved by (dx, dy): the source is
// cleared, then the block placed; what falls off the map is lost. One step.
// Returns where the block now lies, clipped to the map. A move by (0, 0)
// changes nothing.
CellRect MoveRegion(Grid& grid, const CellRect& r, int dx, int dy, const MapArea& area,
                    EditHistory* history = nullptr);
// The army of the cell goes (name and count); the terrain stays. Whether
// anything changed.
bool RemoveArmy(Grid& grid, CellPos p, const MapArea& area, EditHistory* history = nullptr);

// ---------------------------------------------------------------- resize

// Which side of the map stays put: column 0 west, 1 centre, 2 east; row 0
// north, 1 centre, 2 south.
struct Anchor {
    int column = 0;
    int row = 0;
};

// The shift of every cell when the map goes from `from` to `to` columns and
// rows with the anchor's sides staying put (the centre rounds to the west
// and north).
CellPos ResizeShift(const MapArea& from, const MapArea& to, Anchor anchor);

// Moves the whole grid by ResizeShift: cell (x, y) goes to (x + dx, y + dy);
// cells moving off the grid are lost and the cells left behind become norm
// without an army. With the north-west anchor nothing moves, as a change of
// the size fields alone leaves the cells. With `moveWall`, each side of the
// old map that is wall along its whole length is wall along the new map's
// side, and its old line, where now inside the new map, becomes norm. `to`
// must be 1..100 each way: with no cells in either map nothing moves. The
// size texts are the caller's.
void ResizeMap(Grid& grid, const MapArea& from, const MapArea& to, Anchor anchor, bool moveWall,
               EditHistory* history = nullptr);

} // namespace kv
