// The window's core logic, what the mouse does to the map: the pointer's
// cell, the status texts and the painting of one cell, without a window. The
// window delivers the events and draws what PaintCell returns.
#pragma once

#include "StatusTexts.h"
#include "model/MapModel.h"
#include "view/Renderer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class EditHistory;

// Column or row index of a pointer coordinate: truncating division, so a
// pointer less than one cell left of the image still counts as index 0.
inline int PointerIndex(int pixel, std::uint16_t cs) {
    return pixel / static_cast<int>(cs);
}

// The texts of the four fields PaintCell reads.
struct PaintFields {
    std::string_view width;     // ComboX
    std::string_view height;    // ComboY
    std::string_view armyName;  // ComboBox1
    std::string_view armyCount; // ComboHmyz
};

// One cell to draw after painting.
struct CellToDraw {
    int x;
    int y;
    TileChoice tile;
};

// Applies `tool` to the cell (ci + 1, ri + 1) while `mouseHeld`. Applies the
// size rule to the size texts first (MapSizeFromTexts, which may throw
// ConvertError); everything after the cell is found to be on the map fails
// silently. Returns the cell to redraw, if any.
std::optional<CellToDraw> PaintCell(Grid& grid, int ci, int ri, std::uint8_t tool, bool mouseHeld,
                                    const PaintFields& fields);

// Where the pointer is, in pixels of the map image.
struct PointerPixel {
    int x;
    int y;
};

// One cell of a stroke: PaintCell, its change recorded in `history`, if given.
std::optional<CellToDraw> PaintStrokeCell(Grid& grid, int ci, int ri, std::uint8_t tool,
                                          bool mouseHeld, const PaintFields& fields,
                                          EditHistory* history = nullptr);

// One pointer report of a stroke: paints with PaintStrokeCell, in order, every
// cell the straight segment from the previous report's pixel `from` to this
// one's `to` passes over (WalkSegment, cells of cs pixels), leaving out the
// cell of `from`, which that report painted; when both lie in one cell, that
// cell. Each cell at most once; the cost grows with the segment's length in
// cells, not with the map. A size text that is no integer fails at the first
// cell, before anything changes. Returns the cells to redraw, in order; when
// `touched` is given, it receives every cell of the grid painting went to,
// changed or not (what another view of the map must look at again).
std::vector<CellToDraw> PaintLine(Grid& grid, PointerPixel from, PointerPixel to, std::uint16_t cs,
                                  std::uint8_t tool, bool mouseHeld, const PaintFields& fields,
                                  EditHistory* history = nullptr,
                                  std::vector<CellPos>* touched = nullptr);

// A shape or a fill: paints each of `cells` (grid cells, 1-based) with `tool`
// while the button is held, by PaintCell's rules, each change recorded in
// `history` (the caller closes the step with EndStroke). The size texts are
// converted once, before anything changes (ConvertError); the cost grows with
// the number of cells. Returns the cells to redraw; `touched`, when given,
// receives every cell painting went to.
std::vector<CellToDraw> PaintCells(Grid& grid, const std::vector<CellPos>& cells, std::uint8_t tool,
                                   const PaintFields& fields, EditHistory* history = nullptr,
                                   std::vector<CellPos>* touched = nullptr);

} // namespace kv
