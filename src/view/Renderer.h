// Tile pictures and the drawing of the map onto a QImage surface. Used by the
// editor window (RedrawMap and PaintCell) and by `kvmap render`.
#pragma once

#include "model/MapModel.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <string_view>

namespace kv {

enum class Picture { Inorm, Ibaz, Isk, Ized, InormA, IbazA, IskA, Ihmyz };

// The picture as compiled into the program (Format_RGB32).
const QImage& PictureImage(Picture p);
// The window's icon.
QImage IconImage();

constexpr QRgb KeyBlack = 0xFF000000u;
constexpr QRgb KeyWhite = 0xFFFFFFFFu;
// The surface's brush: key-coloured source pixels come out in this colour.
constexpr QRgb BrushWhite = 0xFFFFFFFFu;

struct TileChoice {
    Picture picture;
    QRgb key;
};

// Which picture and key colour draw a cell; none for a kind outside 1..4.
std::optional<TileChoice> ChooseTile(std::uint8_t kind, std::uint16_t count);
// The army picture of a kind, as the army tool draws it; none for a wall or a
// kind outside 1..3.
std::optional<TileChoice> ChooseArmyTile(std::uint8_t kind);

// Destination square of cell (x, y), x and y from 1: left, top = (x-1)*cs+1,
// (y-1)*cs+1, size cs x cs. 64-bit so that no cell size overflows.
struct CellSquare {
    std::int64_t left, top, size;
};
CellSquare CellDestination(int x, int y, std::uint16_t cs);

// Copies source (a rectangle of the picture) onto dest, scaled by nearest
// pixel separately in width and height; a destination pixel whose source pixel
// is exactly `key` takes `brush`. Clipped to the surface; a zero-sized source
// or destination draws nothing; nothing outside the picture is read.
void BrushCopy(QImage& surface, const QRect& dest, const QImage& picture, const QRect& source,
               QRgb key, QRgb brush = BrushWhite);

// A white 2000 x 2000 surface, the size the editor's map image keeps for the
// whole run.
constexpr int SurfaceSize = 2000;
QImage MakeSurface(int width = SurfaceSize, int height = SurfaceSize);

// Draws cells onto one surface. Keeps the tiles scaled for the last cell size
// so that a full redraw is a sequence of row copies.
class MapRenderer {
public:
    explicit MapRenderer(QImage& surface);
    ~MapRenderer();
    MapRenderer(const MapRenderer&) = delete;
    MapRenderer& operator=(const MapRenderer&) = delete;

    QImage& surface() { return surface_; }

    // Draws one tile onto the square of cell (x, y) at cell size cs.
    void DrawTile(TileChoice tile, int x, int y, std::uint16_t cs);
    // Draws cell (x, y) of the grid by the tile choice rule (nothing for a
    // kind outside 1..4). x, y in 1..100.
    void DrawCell(const Grid& grid, int x, int y, std::uint16_t cs);

    // The whole-map redraw: checks the width and height texts (IsNumber, then
    // the integer conversion, which may throw ConvertError before anything is
    // drawn; a value <= 0 stops), draws min(W,100) x min(H,100) cells column by
    // column, and returns the image size W*cs x H*cs. Returns nothing when it
    // stopped silently.
    std::optional<QSize> RedrawMap(const Grid& grid, std::string_view widthText,
                                   std::string_view heightText, std::uint16_t cs);

private:
    struct Cache;
    QImage& surface_;
    Cache* cache_;
};

} // namespace kv
