// The map's drawing in plain pixels: pictures, tiles, cell rows, the picture
// `kvmap render` writes.
#include "view/Tiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <sys/mman.h>
#include <unordered_map>

namespace kv {

namespace {

// Turns the compiled-in BMP pictures into map drawings held in plain memory. Pictures are decoded
// once, scaled to the cell size as tiles that store repeated source rows once, and then copied
// onto a surface row by row. DrawMapPixels ties this together: it draws the start map and then the
// real map in palette indices, and begins again in 32-bit pixels if the tiles need more than 256
// colours. Both routes share the tile choice, the cell geometry and DrawBands, so they differ in
// pixel format and not in what is shown. Tiles must be built for the same cell size and surface as
// the drawing that uses them.
constexpr Rgb32 Opaque = 0xFF000000u;

// Little-endian whatever the machine's byte order: starts at the highest byte and shifts it up.
// The bytes 36 00 00 00 (hex) give 54. More than four bytes would push the first ones out of the
// result.
std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

// BMP stores blue first. A fourth byte, as palette entries have, is not read; alpha is set to
// opaque instead.
Rgb32 Colour(const unsigned char* bgr) {
    return Opaque | std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

// Nearest pixel: the source offset (0..sn-1) under the centre of destination
// offset i (0..dn-1). 64-bit: i and sn are below 2^31, so (2i + 1) * sn stays
// below 2^63.
inline std::int64_t NearestSource(std::int64_t i, std::int64_t sn, std::int64_t dn) {
    // Doubling both sides keeps the half-pixel centre in whole numbers. With sn = 19 and dn = 20,
    // offsets 9 and 10 give 361/40 and 399/40, both 9, so that source pixel shows twice; offset 19
    // gives 741/40 = 18, the last one.
    return (2 * i + 1) * sn / (2 * dn);
}

// The part [partLeft, partLeft + partW) x [partTop, partTop + partH) of a
// dw x dh destination that shows `source` (not empty) of `picture`, by the
// rule of CopyScaled. All rows outside the picture share one brush row, so a
// tile holds at most picture.height + 1 distinct rows whatever its height.
Tile ScaleTile(const PixelView& picture, SourceRect source, std::int64_t dw, std::int64_t dh,
               std::int64_t partLeft, std::int64_t partTop, int partW, int partH, Rgb32 key,
               Rgb32 brush) {
    constexpr int Outside = -1;
    Tile tile;
    tile.width = partW;
    tile.height = partH;
    // The horizontal mapping is the same for each row, so it is worked out once. Outside marks
    // columns with no picture pixel under them, which keeps the row loop from reading beyond the
    // line.
    std::vector<int> column(static_cast<std::size_t>(partW));
    for (int j = 0; j < partW; ++j) {
        const std::int64_t sx = source.left + NearestSource(partLeft + j, source.width, dw);
        column[static_cast<std::size_t>(j)] =
            sx >= 0 && sx < picture.width ? static_cast<int>(sx) : Outside;
    }
    tile.rowStart.resize(static_cast<std::size_t>(partH));
    tile.pixels.reserve(static_cast<std::size_t>(std::min(partH, picture.height + 1)) *
                        static_cast<std::size_t>(partW));
    // The key is compared without its alpha byte, so a source pixel matches by colour alone.
    const Rgb32 keyRgb = key & 0x00FFFFFFu;
    const Rgb32 brushPixel = brush | Opaque;
    // A value that no row can have, not even Outside, so the first destination row always stores
    // or picks a start.
    int lastRow = Outside - 1;
    std::uint32_t start = 0;
    std::optional<std::uint32_t> brushRow;
    for (int r = 0; r < partH; ++r) {
        const std::int64_t sy = source.top + NearestSource(partTop + r, source.height, dh);
        const int row = sy >= 0 && sy < picture.height ? static_cast<int>(sy) : Outside;
        if (row != lastRow) { // source rows never decrease along the destination
            lastRow = row;
            if (row == Outside && brushRow) {
                start = *brushRow; // above and below the picture: the same row
            } else {
                // A new distinct row begins at the current end of the pixels; destination rows
                // that repeat it store just this start. That is why a tile scaled up tall stays
                // small.
                start = static_cast<std::uint32_t>(tile.pixels.size());
                if (row == Outside) {
                    brushRow = start;
                    tile.pixels.insert(tile.pixels.end(), static_cast<std::size_t>(partW),
                                       brushPixel);
                } else {
                    const Rgb32* line = picture.row(row);
                    for (const int sx : column) {
                        const Rgb32 p = sx == Outside ? brushPixel : line[sx];
                        const bool brushed = sx == Outside || (p & 0x00FFFFFFu) == keyRgb;
                        tile.pixels.push_back(brushed ? brushPixel : (p | Opaque));
                    }
                }
            }
        }
        tile.rowStart[static_cast<std::size_t>(r)] = start;
    }
    return tile;
}

} // namespace

std::optional<Bitmap> DecodeBmp(std::string_view bytes) {
    // Only the forms the pictures are stored in: uncompressed, bottom-up,
    // 24 bits or 4 bits with a palette. Anything else is none of ours.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // 54 bytes are the 14-byte file header and a 40-byte info header. Testing the size first makes
    // the fixed-offset reads below stay inside the data.
    if (size < 54 || b[0] != 'B' || b[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t offset = Le(b + 10, 4);
    const std::uint32_t infoSize = Le(b + 14, 4);
    // Read as signed, so that a top-down BMP, which has a negative height, is refused by the test
    // below.
    const auto width = static_cast<std::int32_t>(Le(b + 18, 4));
    const auto height = static_cast<std::int32_t>(Le(b + 22, 4));
    const std::uint32_t bpp = Le(b + 28, 2);
    const std::uint32_t compression = Le(b + 30, 4);
    std::uint32_t colours = Le(b + 46, 4);
    if (infoSize < 40 || width <= 0 || height <= 0 || width > 256 || height > 256 ||
        compression != 0 || (bpp != 24 && bpp != 4)) {
        return std::nullopt;
    }
    // BMP rows are padded to 4 bytes: 20 pixels take 60 bytes at 24 bits, and 12 at 4 bits (10
    // used). The width is at least 1 here, so the stride is never 0 in the division below.
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    // Subtracting and dividing, instead of multiplying and adding, cannot overflow, whatever
    // offset the file gives.
    if (offset > size || (size - offset) / stride < static_cast<std::size_t>(height)) {
        return std::nullopt;
    }
    Bitmap image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The file holds the bottom row first; y counts from the top, so y = 0 takes the last stored
    // row.
    auto sourceRow = [&](int y) {
        return b + offset + static_cast<std::size_t>(height - 1 - y) * stride;
    };
    if (bpp == 24) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = sourceRow(y);
            Rgb32* out = image.pixels.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                out[x] = Colour(row + 3 * x);
            }
        }
        return image;
    }
    // In a BMP header 0 means the full table, 16 entries for 4 bits. Larger numbers are cut to
    // what a 4-bit index can reach.
    if (colours == 0 || colours > 16) {
        colours = 16;
    }
    const std::size_t palette = 14 + static_cast<std::size_t>(infoSize);
    // The table has to end before the pixel data starts. As offset was checked against size, this
    // also keeps the table reads inside the file.
    if (palette + 4 * colours > offset) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
        image.table.push_back(Colour(b + palette + 4 * i));
    }
    image.indices.resize(image.pixels.size());
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = sourceRow(y);
        const std::size_t at = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Two pixels to a byte, the left one in the high half: 0x3A is index 3, then index 10.
            const std::uint8_t index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
            if (index >= colours) {
                return std::nullopt;
            }
            image.indices[at + x] = index;
            image.pixels[at + x] = image.table[index];
        }
    }
    return image;
}

const Bitmap& PicturePixels(Picture p) {
    // The first call decodes the whole set, whichever picture it asks for, so one bad file stops
    // the program at once. The array is indexed by the enum's value and must have as many entries
    // as Picture. Returned references stay valid for the rest of the run.
    static const std::array<Bitmap, 8> pictures = [] {
        std::array<Bitmap, 8> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            std::optional<Bitmap> decoded = DecodeBmp(PictureFile(static_cast<Picture>(i)));
            if (!decoded) {
                std::abort(); // the build compiled in a file that is no picture of ours
            }
            all[i] = std::move(*decoded);
        }
        return all;
    }();
    return pictures[static_cast<std::size_t>(p)];
}

std::optional<TileChoice> ChooseTile(std::uint8_t kind, std::uint16_t count) {
    const bool army = count != 0;
    switch (kind) {
    case KindNorm:
        return TileChoice{army ? Picture::InormA : Picture::Inorm, KeyBlack};
    case KindBaz:
        return TileChoice{army ? Picture::IbazA : Picture::Ibaz, KeyBlack};
    case KindSk:
        return TileChoice{army ? Picture::IskA : Picture::Isk, KeyBlack};
    case KindZed:
        // The count makes no difference here. With BrushWhite, as CellTile uses, a white key
        // replaces white by white and so changes nothing.
        return TileChoice{Picture::Ized, KeyWhite};
    default:
        return std::nullopt;
    }
}

std::optional<TileChoice> ChooseArmyTile(std::uint8_t kind) {
    switch (kind) {
    case KindNorm:
        return TileChoice{Picture::InormA, KeyBlack};
    case KindBaz:
        return TileChoice{Picture::IbazA, KeyBlack};
    case KindSk:
        return TileChoice{Picture::IskA, KeyBlack};
    default:
        return std::nullopt;
    }
}

CellSquare CellDestination(int x, int y, std::uint16_t cs) {
    // Cell 3 at size 20 starts at 41 and covers 41 to 60. Pixel row 0 and column 0 belong to no
    // cell and keep the surface's own colour.
    return {(static_cast<std::int64_t>(x) - 1) * cs + 1,
            (static_cast<std::int64_t>(y) - 1) * cs + 1, cs};
}

SourceRect CellSource(std::uint16_t cs) {
    // The source starts at 1 and ends before cs, hence cs - 1 pixels: at size 20 it is picture
    // columns 1 to 19, stretched over 20 destination pixels.
    return cs <= 1 ? SourceRect{} : SourceRect{1, 1, cs - 1, cs - 1};
}

Tile CellTile(TileChoice choice, std::uint16_t cs, int surfaceWidth, int surfaceHeight) {
    const SourceRect source = CellSource(cs); // past the picture for cs > 20: brush
    // A cell can be up to 65535 pixels wide, so the tile is cut to the surface to bound its
    // memory. The scale below is still given as cs x cs; passing w and h there would squeeze the
    // picture instead of cutting it.
    const int w = std::min<int>(cs, surfaceWidth);
    const int h = std::min<int>(cs, surfaceHeight);
    if (source.empty() || w <= 0 || h <= 0) {
        return {};
    }
    return ScaleTile(PicturePixels(choice.picture).view(), source, cs, cs, 0, 0, w, h, choice.key,
                     BrushWhite);
}

void PutTile(Raster<Rgb32> surface, const Tile& tile, std::int64_t left, std::int64_t top) {
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + tile.width, surface.width);
    const std::int64_t y1 = std::min<std::int64_t>(top + tile.height, surface.height);
    // Also catches an empty tile, whose rowStart has nothing to look up.
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const auto bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Rgb32);
    for (std::int64_t y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<Rgb32*>(surface.bits +
                                              static_cast<std::size_t>(y) * surface.bytesPerLine);
        // The part cut off at the left and top is skipped in the tile: with left = -5, a 20-pixel
        // tile is copied from its offset 5, 15 pixels long.
        std::memcpy(line + x0, tile.row(static_cast<int>(y - top)) + (x0 - left), bytes);
    }
}

void CopyScaled(Raster<Rgb32> surface, std::int64_t left, std::int64_t top, std::int64_t width,
                std::int64_t height, const PixelView& picture, SourceRect source, Rgb32 key,
                Rgb32 brush) {
    if (width <= 0 || height <= 0 || source.empty()) {
        return;
    }
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, surface.width);
    const std::int64_t y1 = std::min<std::int64_t>(top + height, surface.height);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    // Just the visible part is scaled, but by the full width and height and from its offset in the
    // rectangle, so clipping never shifts which source pixel is shown. The part's size is within
    // the surface's, so it fits an int.
    PutTile(surface,
            ScaleTile(picture, source, width, height, x0 - left, y0 - top,
                      static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), key, brush),
            x0, y0);
}

namespace {

// Each non-null tile must be at least as large as the part of a cell that lands on the surface,
// since rows are copied without a check against the tile. CellTile called with the same cs and
// surface size guarantees that.
template <class Pixel>
void DrawBands(Raster<Pixel> surface, const KindTiles<Pixel>& tiles, const Grid& grid, int columns,
               int rows, std::uint16_t cs) {
    columns = std::min(columns, GridMax); // never beyond the grid
    rows = std::min(rows, GridMax);
    if (cs == 0) {
        return;
    }
    const int sw = surface.width, sh = surface.height;
    // Columns that start on the surface, and how much of each lands there.
    std::vector<std::int64_t> left;
    std::vector<std::size_t> bytes;
    for (int x = 1; x <= columns; ++x) {
        const CellSquare sq = CellDestination(x, 1, cs);
        // Left edges grow with x, so no later column can start on the surface either.
        if (sq.left >= sw) {
            break;
        }
        left.push_back(sq.left);
        bytes.push_back(static_cast<std::size_t>(std::min<std::int64_t>(cs, sw - sq.left)) *
                        sizeof(Pixel));
    }

    std::vector<const BasicTile<Pixel>*> band(left.size());
    for (int y = 1; y <= rows; ++y) {
        const CellSquare sq = CellDestination(1, y, cs);
        if (sq.top >= sh) {
            break;
        }
        for (std::size_t i = 0; i < band.size(); ++i) {
            const MapCell& cell = grid[i + 1][y];
            // The range test also guards the index into tiles. A cell of another kind is skipped,
            // leaving on the surface what was drawn there before.
            band[i] = cell.kind >= KindNorm && cell.kind <= KindZed
                          ? tiles[cell.kind][cell.unitCount != 0 ? 1 : 0]
                          : nullptr;
        }
        const int height = static_cast<int>(std::min<std::int64_t>(cs, sh - sq.top));
        for (int r = 0; r < height; ++r) {
            auto* line = reinterpret_cast<Pixel*>(
                surface.bits + static_cast<std::size_t>(sq.top + r) * surface.bytesPerLine);
            for (std::size_t i = 0; i < band.size(); ++i) {
                if (band[i] != nullptr) {
                    std::memcpy(line + left[i], band[i]->row(r), bytes[i]);
                }
            }
        }
    }
}

} // namespace

void DrawCellRows(Raster<Rgb32> surface, const KindTiles<Rgb32>& tiles, const Grid& grid,
                  int columns, int rows, std::uint16_t cs) {
    DrawBands(surface, tiles, grid, columns, rows, cs);
}

void DrawCellRows(Raster<std::uint8_t> surface, const KindTiles<std::uint8_t>& tiles,
                  const Grid& grid, int columns, int rows, std::uint16_t cs) {
    DrawBands(surface, tiles, grid, columns, rows, cs);
}

void FreePixelBlock::operator()(unsigned char* p) const {
    // Fits both branches of AllocatePixels: memory from malloc and from aligned_alloc is released
    // with free.
    std::free(p);
}

PixelBlock AllocatePixels(std::size_t bytes) {
    constexpr std::size_t Huge = std::size_t{2} << 20;
    if (bytes < Huge) {
        // malloc(0) may return null, which would look like a failure; asking for at least one byte
        // avoids that.
        void* block = std::malloc(std::max<std::size_t>(bytes, 1));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return PixelBlock(static_cast<unsigned char*>(block));
    }
    // aligned_alloc wants a size that is a multiple of the alignment: 3,000,000 bytes become
    // 4,194,304. Aligned to 2 MiB, the block can be backed by huge pages from its first byte.
    const std::size_t rounded = (bytes + Huge - 1) / Huge * Huge;
    void* block = std::aligned_alloc(Huge, rounded);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    madvise(block, rounded, MADV_HUGEPAGE); // only a hint: without it, small pages
    return PixelBlock(static_cast<unsigned char*>(block));
}

namespace {

// A white surface of width x height, each pixel a `Pixel`, rows 4-byte
// aligned as Qt's images have them.
template <class Pixel> MapPixels WhiteSurface(int width, int height, Pixel white) {
    MapPixels out;
    // Negative sizes become an empty picture instead of wrapping to a huge allocation.
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    // A row of 5 one-byte pixels takes 8 bytes; 32-bit rows never need padding. The memset below
    // fills the padding too, so no byte of the block stays uninitialised.
    out.bytesPerLine = (static_cast<std::size_t>(out.width) * sizeof(Pixel) + 3) / 4 * 4;
    const std::size_t bytes = out.bytesPerLine * static_cast<std::size_t>(out.height);
    out.bits = AllocatePixels(bytes);
    if constexpr (sizeof(Pixel) == 1) {
        std::memset(out.bits.get(), white, bytes);
    } else {
        for (int y = 0; y < out.height; ++y) {
            auto* line = reinterpret_cast<Pixel*>(out.bits.get() + y * out.bytesPerLine);
            std::fill(line, line + out.width, white);
        }
    }
    return out;
}

template <class Pixel> Raster<Pixel> RasterOf(MapPixels& picture) {
    // Borrows the picture's memory: the raster must not outlive the block that `picture` owns.
    return {picture.bits.get(), picture.bytesPerLine, picture.width, picture.height};
}

// Palette indices, white first, drawn by the renderer's rules from the same
// tiles, each tile's pixels looked up once when it is scaled.
class IndexedDrawing {
public:
    IndexedDrawing(int width, int height) : picture_(WhiteSurface<std::uint8_t>(width, height, 0)) {
        // White takes index 0, the value the surface was just filled with. From here on index_
        // maps each colour to its place in the palette; colours are only appended, so pixels drawn
        // by an earlier DrawCells keep their meaning.
        picture_.palette.push_back(BrushWhite);
        index_.emplace(BrushWhite, 0);
    }

    // DrawCellRows in indices; false (and the picture unfinished) when the
    // tiles hold more than 256 colours.
    bool DrawCells(const Grid& grid, int columns, int rows, std::uint16_t cs) {
        std::deque<IndexedTile> held; // a deque keeps the pointers valid as it grows
        KindTiles<std::uint8_t> tiles{};
        // Tiles of all four kinds are indexed before anything is drawn, so colours of kinds absent
        // from the grid count towards the 256 as well. The army flag stands in for a count, as
        // ChooseTile just tests it against 0.
        for (std::uint8_t kind = KindNorm; kind <= KindZed; ++kind) {
            for (std::uint16_t army = 0; army <= 1; ++army) {
                const Tile tile =
                    CellTile(*ChooseTile(kind, army), cs, picture_.width, picture_.height);
                if (tile.empty()) {
                    continue;
                }
                IndexedTile& indexed = held.emplace_back();
                if (!Index(tile, indexed)) {
                    return false;
                }
                tiles[kind][army] = &indexed;
            }
        }
        DrawCellRows(RasterOf<std::uint8_t>(picture_), tiles, grid, columns, rows, cs);
        return true;
    }

    // Gives the pixels away; the object must not draw afterwards.
    MapPixels Finish() { return std::move(picture_); }

private:
    bool Index(const Tile& tile, IndexedTile& out) {
        out.width = tile.width;
        out.height = tile.height;
        out.rowStart = tile.rowStart;
        out.pixels.resize(tile.pixels.size());
        for (std::size_t i = 0; i < tile.pixels.size(); ++i) {
            const Rgb32 colour = tile.pixels[i];
            auto found = index_.find(colour);
            if (found == index_.end()) {
                // Checked before adding, so a new index is at most 255 and fits its byte. On
                // failure `out` is left partly filled and must not be drawn.
                if (picture_.palette.size() == 256) {
                    return false;
                }
                found = index_.emplace(colour, static_cast<std::uint8_t>(picture_.palette.size()))
                            .first;
                picture_.palette.push_back(colour);
            }
            out.pixels[i] = found->second;
        }
        return true;
    }

    MapPixels picture_;
    std::unordered_map<Rgb32, std::uint8_t> index_;
};

// The same in 32-bit pixels.
MapPixels DrawRgb(const Grid& grid, MapSize size, int width, int height, std::uint16_t cs) {
    MapPixels picture = WhiteSurface<Rgb32>(width, height, BrushWhite);
    const auto drawCells = [&picture](const Grid& cells, int columns, int rows,
                                      std::uint16_t cellSize) {
        std::deque<Tile> held;
        KindTiles<Rgb32> tiles{};
        for (std::uint8_t kind = KindNorm; kind <= KindZed; ++kind) {
            for (std::uint16_t army = 0; army <= 1; ++army) {
                Tile& tile = held.emplace_back(
                    CellTile(*ChooseTile(kind, army), cellSize, picture.width, picture.height));
                // At cell size 0 or 1, or on a surface without pixels, the tile is empty and its
                // entry stays null, which DrawBands skips.
                tiles[kind][army] = tile.empty() ? nullptr : &tile;
            }
        }
        DrawCellRows(RasterOf<Rgb32>(picture), tiles, cells, columns, rows, cellSize);
    };
    // Must come before the map, which then covers it. At cs 10 the start map drawn at 20 reaches
    // pixel 200 and its redraw pixel 100, so a 5 x 5 map replaces pixels 1 to 50 and the rest of
    // both stays visible.
    DrawStart(cs, drawCells);
    drawCells(grid, size.columns(), size.rows(), cs);
    return picture;
}

} // namespace

MapPixels DrawMapPixels(const Grid& grid, MapSize size, int width, int height, std::uint16_t cs) {
    IndexedDrawing indexed(width, height);
    bool fits = true;
    const auto drawCells = [&indexed, &fits](const Grid& cells, int columns, int rows,
                                             std::uint16_t cellSize) {
        // Once a draw fails, `fits` stays false and later calls are skipped, as DrawStart itself
        // has no way to stop early.
        fits = fits && indexed.DrawCells(cells, columns, rows, cellSize);
    };
    DrawStart(cs, drawCells);
    drawCells(grid, size.columns(), size.rows(), cs);
    if (fits) {
        return indexed.Finish();
    }
    // Starts over on a fresh white surface; nothing of the indexed attempt is reused, though its
    // memory is held until this returns.
    return DrawRgb(grid, size, width, height, cs);
}

} // namespace kv
