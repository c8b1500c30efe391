// The map's drawing without Qt: the tile pictures as pixels, the tile choice
// rule, the cell geometry, tiles scaled by nearest pixel and the whole map
// drawn row by row, into 32-bit pixels or palette indices. The editor's
// renderer draws its QImage surface with these; `kvmap render` draws with
// them alone, so that it starts without Qt.
#pragma once

#include "Vypocet.h"
#include "model/MapModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// A pixel as 0xAARRGGBB, the layout of Qt's QRgb.
using Rgb32 = std::uint32_t;

enum class Picture { Inorm, Ibaz, Isk, Ized, InormA, IbazA, IskA, Ihmyz };

// A picture's 32-bit pixels, rows `stride` pixels apart.
struct PixelView {
    const Rgb32* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;

    const Rgb32* row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
};

// A BMP decoded: 32-bit opaque pixels row by row from the top; a palette BMP
// also keeps its table and its pixels' indices into it.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Rgb32> pixels;
    std::vector<Rgb32> table;
    std::vector<std::uint8_t> indices;

    PixelView view() const {
        return {pixels.data(), width, height, static_cast<std::size_t>(width)};
    }
    const Rgb32* row(int y) const { return view().row(y); }
};

// A BMP in the forms the pictures are kept in (uncompressed, bottom-up, 24
// bits, or 4 bits with a table of at most 16 colours whose every pixel names
// an entry); none for anything else.
std::optional<Bitmap> DecodeBmp(std::string_view bytes);

// The files compiled into the program: a picture's BMP, the window's icon
// (32 x 32, a 4-bit BMP).
std::string_view PictureFile(Picture p);
std::string_view IconFile();
// A picture's pixels, decoded from its file on first use.
const Bitmap& PicturePixels(Picture p);

constexpr Rgb32 KeyBlack = 0xFF000000u;
constexpr Rgb32 KeyWhite = 0xFFFFFFFFu;
// The surface's brush: key-coloured source pixels come out in this colour.
constexpr Rgb32 BrushWhite = 0xFFFFFFFFu;

struct TileChoice {
    Picture picture;
    Rgb32 key;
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

// A rectangle of a picture's coordinates: left, top, width, height.
struct SourceRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};
// The source of a cell at cell size cs: (1, 1, cs, cs), right and bottom
// exclusive; empty below cs 2.
SourceRect CellSource(std::uint16_t cs);

// A part of a destination rectangle, scaled and keyed from its source, held
// as one row per distinct source row; rowStart says which row each row of the
// part shows.
template <class Pixel> struct BasicTile {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rowStart;
    std::vector<Pixel> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    const Pixel* row(int r) const { return pixels.data() + rowStart[static_cast<std::size_t>(r)]; }
    std::size_t bytes() const {
        return pixels.size() * sizeof(Pixel) + rowStart.size() * sizeof(std::uint32_t);
    }
};
using Tile = BasicTile<Rgb32>;
using IndexedTile = BasicTile<std::uint8_t>;

// The top-left part of a cell's cs x cs square that can land on a surface of
// surfaceWidth x surfaceHeight (squares never start left of or above pixel 1).
Tile CellTile(TileChoice choice, std::uint16_t cs, int surfaceWidth, int surfaceHeight);

// Pixels row by row, `bytesPerLine` apart.
template <class Pixel> struct Raster {
    unsigned char* bits = nullptr;
    std::size_t bytesPerLine = 0;
    int width = 0;
    int height = 0;
};

// Copies a tile onto a surface with its top-left pixel at (left, top),
// clipped to the surface.
void PutTile(Raster<Rgb32> surface, const Tile& tile, std::int64_t left, std::int64_t top);

// BrushCopy in plain pixels: the width x height rectangle at (left, top)
// shows `source` of `picture`, by nearest pixel: destination offset i of a
// span of dn pixels shows source offset (2i + 1) * sn / (2 dn), the source
// pixel under its centre. A pixel whose source pixel is exactly `key`, or
// lies outside the picture, takes `brush`; the picture is never read outside
// itself. Clipped to the surface; an empty source or rectangle draws nothing.
void CopyScaled(Raster<Rgb32> surface, std::int64_t left, std::int64_t top, std::int64_t width,
                std::int64_t height, const PixelView& picture, SourceRect source, Rgb32 key,
                Rgb32 brush);

// The tile of each kind 1..4 without ([kind][0]) and with ([kind][1]) an
// army; null draws nothing.
template <class Pixel>
using KindTiles = std::array<std::array<const BasicTile<Pixel>*, 2>, KindZed + 1>;

// Draws cells 1..columns x 1..rows (each at most 100) of the grid at cell
// size cs with `tiles`: row by row of the surface, each a copy of tile rows.
// The squares are disjoint, so this gives what drawing cell by cell gives.
void DrawCellRows(Raster<Rgb32> surface, const KindTiles<Rgb32>& tiles, const Grid& grid,
                  int columns, int rows, std::uint16_t cs);
void DrawCellRows(Raster<std::uint8_t> surface, const KindTiles<std::uint8_t>& tiles,
                  const Grid& grid, int columns, int rows, std::uint16_t cs);

// A block of memory left uninitialised, in huge pages where the system offers
// them: megabytes filled page by page cost a page fault every 4 KiB, more than
// drawing or compressing what they hold. Throws std::bad_alloc.
struct FreePixelBlock {
    void operator()(unsigned char* p) const;
};
using PixelBlock = std::unique_ptr<unsigned char[], FreePixelBlock>;
PixelBlock AllocatePixels(std::size_t bytes);

// The start-up's 10 x 10 map of grass at cell size 20, then the zoom's redraw
// of it at cs: what the editor's surface holds when a map is opened after
// start-up with the zoom set to cs. drawCells(grid, columns, rows, cs) draws.
template <class DrawCells> void DrawStart(std::uint16_t cs, const DrawCells& drawCells) {
    struct Start {
        Grid grid;
    };
    const auto start = std::make_unique<Start>();
    ClearMap(start->grid);
    constexpr std::uint16_t StartCellSize = 20;
    drawCells(start->grid, 10, 10, StartCellSize);
    if (cs != StartCellSize) {
        drawCells(start->grid, 10, 10, cs);
    }
}

// The picture `kvmap render` writes of a map: what the start map and then the
// map's redraw at cs leave on a white surface of width x height. In palette
// indices (white first, then each colour as the tiles first show it), a
// quarter of the memory to fill and nothing to look up afterwards; in 32-bit
// pixels, with an empty palette, should the tiles ever hold more than 256
// colours.
struct MapPixels {
    int width = 0;
    int height = 0;
    std::size_t bytesPerLine = 0;
    std::vector<Rgb32> palette; // empty: 32-bit pixels
    PixelBlock bits;

    bool indexed() const { return !palette.empty(); }
};
MapPixels DrawMapPixels(const Grid& grid, MapSize size, int width, int height, std::uint16_t cs);

} // namespace kv
