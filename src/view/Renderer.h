// The drawing of the map onto a QImage surface: BrushCopy and the renderer,
// on the tiles and cell geometry of view/Tiles.h. Used by the editor window
// (RedrawMap and PaintCell), the map window and the tests.
#pragma once

#include "Vypocet.h"
#include "model/MapModel.h"
#include "view/Pictures.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv {

// Copies source (a rectangle of the picture's coordinates) onto dest, scaled
// by nearest pixel separately in width and height; a destination pixel whose
// source pixel is exactly `key`, or lies outside the picture, takes `brush`.
// Clipped to the surface; a zero-sized source or destination draws nothing;
// nothing outside the picture is read.
//
// Nearest pixel: destination offset i of a span of dn pixels shows source
// offset (2i + 1) * sn / (2 dn) (integer division), the source pixel under the
// destination pixel's centre. The source is always scaled as a whole, so a
// cell (cs - 1 source pixels onto cs) is at about 1 : 1 at every size:
// - cs <= 20: the source lies inside the 20 x 20 picture. At cs = 20 this
//   doubles picture pixel 10 and puts pixel 19 (the frame) exactly on the last
//   row and column.
// - cs > 20: picture pixels 1..19 fill the first 19 or 20 rows and columns
//   of the square, the frame edge (pixel 19) at offset 19 for cs = 21..38
//   and at offset 18 from cs = 37 on (both at 37 and 38, where it is the
//   doubled pixel); the rest of the square, which shows no picture pixel, is
//   the brush (white).
// A surface that is not 32-bit is converted to Format_RGB32 first. Allocates
// at most the visible part of the destination, and of that at most one row
// per picture row plus one brush row, never the whole of a huge destination.
void BrushCopy(QImage& surface, const QRect& dest, const QImage& picture, const QRect& source,
               QRgb key, QRgb brush = BrushWhite);

// A white surface (Format_RGB32), by default 2000 x 2000, the size the
// editor's map image keeps for the whole run (MapSurface, which holds only
// the part drawn on).
constexpr int SurfaceSize = 2000;
QImage MakeSurface(int width = SurfaceSize, int height = SurfaceSize);

// The largest image extent RedrawMap reports: Qt's QWIDGETSIZE_MAX, the most a
// widget can be sized to.
constexpr int MaxImageExtent = (1 << 24) - 1;
// W * cs by H * cs, each computed in 64 bits and saturated to
// 0..MaxImageExtent (W and H may be anything up to 2^31 - 1 from a file).
QSize MapImageSize(std::int64_t w, std::int64_t h, std::uint16_t cs);

// Draws cells onto one surface. Keeps the tiles scaled for the last cell size
// so that a full redraw is a sequence of row copies (memcpy). The cache holds,
// per tile (picture and key), one scaled, keyed row per distinct source row
// inside the picture (at most 19 for a 20 x 20 picture) plus, for cs > 20, one
// white row for the part of the square below the picture, each cut to the
// surface's width: never a cs x cs tile, so any cell size up to 65535 costs at
// most about 20 x 2000 pixels per picture. Cell size 0 draws nothing. The
// surface may be replaced (another size); the cache follows. The pixels drawn
// are exactly those of BrushCopy with the cell's square, source (1, 1, cs, cs)
// and key.
class MapRenderer {
public:
    explicit MapRenderer(QImage& surface);
    ~MapRenderer();
    MapRenderer(const MapRenderer&) = delete;
    MapRenderer& operator=(const MapRenderer&) = delete;

    QImage& surface() { return surface_; }
    // Bytes held by the tile cache (for tests: bounded whatever the cell size).
    std::size_t cacheBytes() const;

    // Draws one tile onto the square of cell (x, y) at cell size cs (the
    // square clipped to the surface, also for x or y below 1).
    void DrawTile(TileChoice tile, int x, int y, std::uint16_t cs);
    // Draws cell (x, y) of the grid by the tile choice rule (nothing for a
    // kind outside 1..4). x, y in 1..100; any other cell draws nothing.
    void DrawCell(const Grid& grid, int x, int y, std::uint16_t cs);

    // The whole-map redraw of a map of the given size (see MapSizeFromTexts):
    // draws its min(W,100) x min(H,100) cells and returns the image size
    // W*cs x H*cs (MapImageSize).
    // The cell squares are disjoint and nothing can fail once drawing starts,
    // so the order is not observable: the pixels are written row by row of the
    // surface, which gives the same surface as drawing column by column.
    QSize RedrawMap(const Grid& grid, MapSize size, std::uint16_t cs);

    // Draws cells 1..columns x 1..rows of the grid (each at most 100) by the
    // tile choice rule: RedrawMap's drawing step.
    void DrawCells(const Grid& grid, int columns, int rows, std::uint16_t cs);

private:
    struct Cache;
    QImage& surface_;
    Cache* cache_;
};

// What the editor's surface holds when a map is opened after start-up with the
// zoom set to cs: the start-up's 10 x 10 map of grass at cell size 20, drawn
// again at cs by the zoom's redraw. A cell of a kind that is never drawn shows
// this, or white beyond it.
void DrawStartMap(MapRenderer& renderer, std::uint16_t cs);

// The picture `kvmap render` writes of a map (DrawMapPixels), the pixels
// DrawStartMap and then RedrawMap at cs leave on MakeSurface(width, height):
// Format_Indexed8 with its palette, or Format_RGB32 should the tiles ever
// hold more than 256 colours.
QImage DrawMapPicture(const Grid& grid, MapSize size, int width, int height, std::uint16_t cs);

} // namespace kv
