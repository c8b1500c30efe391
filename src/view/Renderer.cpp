// The tile choice rule, the cell geometry, BrushCopy and the map
// redraw, onto a QImage surface.
#include "view/Renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

constexpr QRgb Opaque = 0xFF000000u;

// Nearest pixel: the source offset (0..sn-1) under the centre of destination
// offset i (0..dn-1). 64-bit: i and sn are below 2^31, so (2i + 1) * sn stays
// below 2^63.
inline std::int64_t NearestSource(std::int64_t i, std::int64_t sn, std::int64_t dn) {
    return (2 * i + 1) * sn / (2 * dn);
}

void EnsureSurface32(QImage& surface) {
    switch (surface.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return;
    default:
        surface = surface.convertToFormat(QImage::Format_RGB32);
    }
}

// A part of a destination rectangle, scaled and keyed from its source, held as
// one row per distinct source row; rowStart says which row each destination
// row of the part shows.
struct Tile {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rowStart; // per row of the part: offset into pixels
    std::vector<QRgb> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    const QRgb* row(int r) const { return pixels.data() + rowStart[static_cast<std::size_t>(r)]; }
    std::size_t bytes() const {
        return pixels.size() * sizeof(QRgb) + rowStart.size() * sizeof(std::uint32_t);
    }
};

// The part [partLeft, partLeft + partW) x [partTop, partTop + partH) of a
// dw x dh destination that shows `source` (not empty) of a Format_RGB32
// picture. The source may reach past the picture: a destination pixel whose
// source pixel lies outside it takes the brush, and the picture is never read
// there. All rows outside the picture share one brush row, so a tile holds at
// most picture.height() + 1 distinct rows whatever its height.
Tile ScaleTile(const QImage& picture, const QRect& source, std::int64_t dw, std::int64_t dh,
               std::int64_t partLeft, std::int64_t partTop, int partW, int partH, QRgb key,
               QRgb brush) {
    constexpr int Outside = -1;
    Tile tile;
    tile.width = partW;
    tile.height = partH;
    std::vector<int> column(static_cast<std::size_t>(partW));
    for (int j = 0; j < partW; ++j) {
        const std::int64_t sx = source.left() + NearestSource(partLeft + j, source.width(), dw);
        column[static_cast<std::size_t>(j)] =
            sx >= 0 && sx < picture.width() ? static_cast<int>(sx) : Outside;
    }
    tile.rowStart.resize(static_cast<std::size_t>(partH));
    tile.pixels.reserve(static_cast<std::size_t>(std::min(partH, picture.height() + 1)) *
                        static_cast<std::size_t>(partW));
    const QRgb keyRgb = key & 0x00FFFFFFu;
    const QRgb brushPixel = brush | Opaque;
    int lastRow = Outside - 1;
    std::uint32_t start = 0;
    std::optional<std::uint32_t> brushRow;
    for (int r = 0; r < partH; ++r) {
        const std::int64_t sy = source.top() + NearestSource(partTop + r, source.height(), dh);
        const int row = sy >= 0 && sy < picture.height() ? static_cast<int>(sy) : Outside;
        if (row != lastRow) { // source rows never decrease along the destination
            lastRow = row;
            if (row == Outside && brushRow) {
                start = *brushRow; // above and below the picture: the same row
            } else {
                start = static_cast<std::uint32_t>(tile.pixels.size());
                if (row == Outside) {
                    brushRow = start;
                    tile.pixels.insert(tile.pixels.end(), static_cast<std::size_t>(partW),
                                       brushPixel);
                } else {
                    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
                    for (const int sx : column) {
                        const QRgb p = sx == Outside ? brushPixel : line[sx];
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

// Copies a tile onto a 32-bit surface with its top-left pixel at (left, top),
// clipped to the surface.
void PutTile(QImage& surface, const Tile& tile, std::int64_t left, std::int64_t top) {
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + tile.width, surface.width());
    const std::int64_t y1 = std::min<std::int64_t>(top + tile.height, surface.height());
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    uchar* bits = surface.bits();
    const auto bpl = static_cast<std::size_t>(surface.bytesPerLine());
    const auto bytes = static_cast<std::size_t>(x1 - x0) * sizeof(QRgb);
    for (std::int64_t y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + static_cast<std::size_t>(y) * bpl);
        std::memcpy(line + x0, tile.row(static_cast<int>(y - top)) + (x0 - left), bytes);
    }
}

// The source rectangle of a cell at cell size cs: (1, 1, cs, cs), right and
// bottom exclusive.
QRect CellSource(std::uint16_t cs) {
    return cs <= 1 ? QRect() : QRect(1, 1, cs - 1, cs - 1);
}

// The top-left part of a cell's cs x cs square that can land on a surface of
// the given size (squares never start left of or above pixel 1).
Tile CellTile(TileChoice choice, std::uint16_t cs, QSize surface) {
    const QImage& picture = PictureImage(choice.picture);
    const QRect source = CellSource(cs); // past the picture for cs > 20: brush
    const int w = std::min<int>(cs, surface.width());
    const int h = std::min<int>(cs, surface.height());
    if (source.isEmpty() || w <= 0 || h <= 0) {
        return {};
    }
    return ScaleTile(picture, source, cs, cs, 0, 0, w, h, choice.key, BrushWhite);
}

// Draws cells 1..columns x 1..rows of the grid with the tile of each kind 1..4
// without and with an army (null draws nothing) onto sw x sh pixels of
// `Pixel` at `bits`: row by row of the surface, each a copy of tile rows.
template <class Pixel, class TileT>
void DrawBands(uchar* bits, std::size_t bpl, int sw, int sh,
               const TileT* const (&tiles)[KindZed + 1][2], const Grid& grid, int columns, int rows,
               std::uint16_t cs) {
    // Columns that start on the surface, and how much of each lands there.
    std::vector<std::int64_t> left;
    std::vector<std::size_t> bytes;
    for (int x = 1; x <= columns; ++x) {
        const CellSquare sq = CellDestination(x, 1, cs);
        if (sq.left >= sw) {
            break;
        }
        left.push_back(sq.left);
        bytes.push_back(static_cast<std::size_t>(std::min<std::int64_t>(cs, sw - sq.left)) *
                        sizeof(Pixel));
    }

    std::vector<const TileT*> band(left.size());
    for (int y = 1; y <= rows; ++y) {
        const CellSquare sq = CellDestination(1, y, cs);
        if (sq.top >= sh) {
            break;
        }
        for (std::size_t i = 0; i < band.size(); ++i) {
            const MapCell& cell = grid[i + 1][y];
            band[i] = cell.kind >= KindNorm && cell.kind <= KindZed
                          ? tiles[cell.kind][cell.unitCount != 0 ? 1 : 0]
                          : nullptr;
        }
        const int height = static_cast<int>(std::min<std::int64_t>(cs, sh - sq.top));
        for (int r = 0; r < height; ++r) {
            auto* line =
                reinterpret_cast<Pixel*>(bits + static_cast<std::size_t>(sq.top + r) * bpl);
            for (std::size_t i = 0; i < band.size(); ++i) {
                if (band[i] != nullptr) {
                    std::memcpy(line + left[i], band[i]->row(r), bytes[i]);
                }
            }
        }
    }
}

} // namespace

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
    return {(static_cast<std::int64_t>(x) - 1) * cs + 1,
            (static_cast<std::int64_t>(y) - 1) * cs + 1, cs};
}

void BrushCopy(QImage& surface, const QRect& dest, const QImage& picture, const QRect& source,
               QRgb key, QRgb brush) {
    if (dest.width() <= 0 || dest.height() <= 0 || source.width() <= 0 || source.height() <= 0) {
        return;
    }
    EnsureSurface32(surface);
    const std::int64_t left = dest.left(), top = dest.top();
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + dest.width(), surface.width());
    const std::int64_t y1 = std::min<std::int64_t>(top + dest.height(), surface.height());
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const QImage pic = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const Tile tile = ScaleTile(pic, source, dest.width(), dest.height(), x0 - left, y0 - top,
                                static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), key, brush);
    PutTile(surface, tile, x0, y0);
}

QImage MakeSurface(int width, int height) {
    // The editor's surface is 16 MB. Filled page by page it costs thousands
    // of page faults, more than all the rest of the start-up; in huge pages,
    // where the system offers them, a handful.
    constexpr std::size_t Huge = std::size_t{2} << 20;
    const std::size_t bytes =
        std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    if (bytes >= Huge) {
        const std::size_t rounded = (bytes + Huge - 1) / Huge * Huge;
        if (void* block = std::aligned_alloc(Huge, rounded)) {
            madvise(block, rounded, MADV_HUGEPAGE); // only a hint: without it, small pages
            QImage surface(
                static_cast<uchar*>(block), width, height, qsizetype{width} * 4,
                QImage::Format_RGB32, [](void* p) { std::free(p); }, block);
            surface.fill(BrushWhite);
            return surface;
        }
    }
    QImage surface(width, height, QImage::Format_RGB32);
    surface.fill(BrushWhite);
    return surface;
}

QSize MapImageSize(std::int64_t w, std::int64_t h, std::uint16_t cs) {
    // With cs >= 1, W * cs >= W: clamping W first keeps the product in range
    // and the saturation right.
    auto extent = [cs](std::int64_t n) {
        const std::int64_t clamped = std::clamp<std::int64_t>(n, 0, MaxImageExtent);
        return static_cast<int>(std::min<std::int64_t>(clamped * cs, MaxImageExtent));
    };
    return {extent(w), extent(h)};
}

// The tiles scaled for one cell size and one surface size.
struct MapRenderer::Cache {
    struct Entry {
        TileChoice choice;
        Tile tile;
    };
    std::uint16_t cs = 0;
    QSize surfaceSize;
    std::deque<Entry> entries; // a deque keeps references valid as it grows

    const Tile& tileFor(TileChoice choice, std::uint16_t cellSize, QSize surface) {
        if (cellSize != cs || surface != surfaceSize) {
            entries.clear();
            cs = cellSize;
            surfaceSize = surface;
        }
        for (const Entry& e : entries) {
            if (e.choice.picture == choice.picture && e.choice.key == choice.key) {
                return e.tile;
            }
        }
        entries.push_back({choice, build(choice)});
        return entries.back().tile;
    }

    Tile build(TileChoice choice) const { return CellTile(choice, cs, surfaceSize); }
};

MapRenderer::MapRenderer(QImage& surface) : surface_(surface), cache_(new Cache) {}

MapRenderer::~MapRenderer() {
    delete cache_;
}

std::size_t MapRenderer::cacheBytes() const {
    std::size_t n = 0;
    for (const auto& e : cache_->entries) {
        n += e.tile.bytes();
    }
    return n;
}

void MapRenderer::DrawTile(TileChoice tile, int x, int y, std::uint16_t cs) {
    const CellSquare sq = CellDestination(x, y, cs);
    if (sq.size <= 0 || sq.left + sq.size <= 0 || sq.top + sq.size <= 0) {
        return;
    }
    EnsureSurface32(surface_);
    if (sq.left >= surface_.width() || sq.top >= surface_.height()) {
        return;
    }
    if (sq.left < 0 || sq.top < 0) {
        // A square reaching left of or above the surface (x or y below 1),
        // which the cache does not hold: the general copy.
        BrushCopy(surface_, QRect(static_cast<int>(sq.left), static_cast<int>(sq.top), cs, cs),
                  PictureImage(tile.picture), CellSource(cs), tile.key, BrushWhite);
        return;
    }
    PutTile(surface_, cache_->tileFor(tile, cs, surface_.size()), sq.left, sq.top);
}

void MapRenderer::DrawCell(const Grid& grid, int x, int y, std::uint16_t cs) {
    if (x < 1 || x > GridMax || y < 1 || y > GridMax) {
        return;
    }
    const MapCell& cell = grid[x][y];
    if (const auto tile = ChooseTile(cell.kind, cell.unitCount)) {
        DrawTile(*tile, x, y, cs);
    }
}

QSize MapRenderer::RedrawMap(const Grid& grid, MapSize size, std::uint16_t cs) {
    DrawCells(grid, size.columns(), size.rows(), cs);
    return MapImageSize(size.width, size.height, cs);
}

void MapRenderer::DrawCells(const Grid& grid, int columns, int rows, std::uint16_t cs) {
    columns = std::min(columns, GridMax); // never beyond the grid
    rows = std::min(rows, GridMax);
    if (cs == 0) {
        return;
    }
    EnsureSurface32(surface_);
    const int sw = surface_.width(), sh = surface_.height();

    // The tile of each kind 1..4 without and with an army; null draws nothing.
    const Tile* tiles[KindZed + 1][2] = {};
    for (std::uint8_t kind = KindNorm; kind <= KindZed; ++kind) {
        for (std::uint16_t army = 0; army <= 1; ++army) {
            const Tile& t = cache_->tileFor(*ChooseTile(kind, army), cs, surface_.size());
            tiles[kind][army] = t.empty() ? nullptr : &t;
        }
    }

    DrawBands<QRgb>(surface_.bits(), static_cast<std::size_t>(surface_.bytesPerLine()), sw, sh,
                    tiles, grid, columns, rows, cs);
}

namespace {

// The start-up's 10 x 10 map of grass at cell size 20, then the zoom's redraw
// of it at cs, through drawCells(grid, columns, rows, cs); false as soon as
// that returns false.
template <class DrawCells> bool DrawStart(std::uint16_t cs, const DrawCells& drawCells) {
    struct Start {
        Grid grid;
    };
    const auto start = std::make_unique<Start>();
    ClearMap(start->grid);
    constexpr std::uint16_t StartCellSize = 20;
    return drawCells(start->grid, 10, 10, StartCellSize) &&
           (cs == StartCellSize || drawCells(start->grid, 10, 10, cs));
}

// An 8-bit image of width x height, in huge pages where the system offers
// them: a picture of megabytes filled page by page costs a page fault every
// 4 KiB, more than drawing it.
QImage HugePageIndexed8(int width, int height) {
    constexpr std::size_t Huge = std::size_t{2} << 20;
    const auto bytesPerLine = (static_cast<std::size_t>(std::max(width, 0)) + 3) / 4 * 4;
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(std::max(height, 0));
    if (bytes >= Huge) {
        const std::size_t rounded = (bytes + Huge - 1) / Huge * Huge;
        if (void* block = std::aligned_alloc(Huge, rounded)) {
            madvise(block, rounded, MADV_HUGEPAGE); // only a hint: without it, small pages
            return QImage(
                static_cast<uchar*>(block), width, height, static_cast<qsizetype>(bytesPerLine),
                QImage::Format_Indexed8, [](void* p) { std::free(p); }, block);
        }
    }
    return QImage(width, height, QImage::Format_Indexed8);
}

// A tile as palette indices.
struct IndexedTile {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rowStart;
    std::vector<uchar> pixels;

    const uchar* row(int r) const { return pixels.data() + rowStart[static_cast<std::size_t>(r)]; }
};

// A surface of palette indices, white first, drawn by the renderer's rules
// from the same tiles, each tile's pixels looked up once when it is scaled.
class IndexedSurface {
public:
    IndexedSurface(int width, int height) : image_(HugePageIndexed8(width, height)) {
        palette_.push_back(BrushWhite);
        index_.emplace(BrushWhite, 0);
        image_.fill(0);
    }

    bool ok() const { return !image_.isNull(); }

    // MapRenderer::DrawCells; false when the tiles hold more than 256
    // colours, and the surface is then unfinished.
    bool DrawCells(const Grid& grid, int columns, int rows, std::uint16_t cs) {
        columns = std::min(columns, GridMax);
        rows = std::min(rows, GridMax);
        if (cs == 0) {
            return true;
        }
        std::deque<IndexedTile> held; // a deque keeps the pointers valid as it grows
        const IndexedTile* tiles[KindZed + 1][2] = {};
        for (std::uint8_t kind = KindNorm; kind <= KindZed; ++kind) {
            for (std::uint16_t army = 0; army <= 1; ++army) {
                const Tile tile = CellTile(*ChooseTile(kind, army), cs, image_.size());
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
        DrawBands<uchar>(image_.bits(), static_cast<std::size_t>(image_.bytesPerLine()),
                         image_.width(), image_.height(), tiles, grid, columns, rows, cs);
        return true;
    }

    QImage Finish() {
        image_.setColorTable(QList<QRgb>(palette_.begin(), palette_.end()));
        return std::move(image_);
    }

private:
    bool Index(const Tile& tile, IndexedTile& out) {
        out.width = tile.width;
        out.height = tile.height;
        out.rowStart = tile.rowStart;
        out.pixels.resize(tile.pixels.size());
        for (std::size_t i = 0; i < tile.pixels.size(); ++i) {
            const QRgb colour = tile.pixels[i];
            auto found = index_.find(colour);
            if (found == index_.end()) {
                if (palette_.size() == 256) {
                    return false;
                }
                found = index_.emplace(colour, static_cast<uchar>(palette_.size())).first;
                palette_.push_back(colour);
            }
            out.pixels[i] = found->second;
        }
        return true;
    }

    QImage image_;
    std::vector<QRgb> palette_;
    std::unordered_map<QRgb, uchar> index_;
};

} // namespace

void DrawStartMap(MapRenderer& renderer, std::uint16_t cs) {
    DrawStart(cs, [&renderer](const Grid& grid, int columns, int rows, std::uint16_t size) {
        renderer.DrawCells(grid, columns, rows, size);
        return true;
    });
}

QImage DrawMapPicture(const Grid& grid, MapSize size, int width, int height, std::uint16_t cs) {
    IndexedSurface indexed(width, height);
    const auto drawCells = [&indexed](const Grid& cells, int columns, int rows,
                                      std::uint16_t cellSize) {
        return indexed.DrawCells(cells, columns, rows, cellSize);
    };
    if (indexed.ok() && DrawStart(cs, drawCells) &&
        drawCells(grid, size.columns(), size.rows(), cs)) {
        return indexed.Finish();
    }
    QImage surface = MakeSurface(width, height);
    MapRenderer renderer(surface);
    DrawStartMap(renderer, cs);
    renderer.RedrawMap(grid, size, cs);
    return surface;
}

} // namespace kv
