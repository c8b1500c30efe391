// BrushCopy and the map redraw onto a QImage surface, by view/Tiles.h.
#include "view/Renderer.h"

#include <algorithm>
#include <deque>

namespace kv {

namespace {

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

Raster<Rgb32> RasterOf(QImage& surface) {
    return {surface.bits(), static_cast<std::size_t>(surface.bytesPerLine()), surface.width(),
            surface.height()};
}

} // namespace

void BrushCopy(QImage& surface, const QRect& dest, const QImage& picture, const QRect& source,
               QRgb key, QRgb brush) {
    if (dest.isEmpty() || source.isEmpty()) {
        return;
    }
    EnsureSurface32(surface);
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const PixelView pixels{reinterpret_cast<const Rgb32*>(rgb.constBits()), rgb.width(),
                           rgb.height(), static_cast<std::size_t>(rgb.bytesPerLine()) / 4};
    CopyScaled(RasterOf(surface), dest.left(), dest.top(), dest.width(), dest.height(), pixels,
               {source.left(), source.top(), source.width(), source.height()}, key, brush);
}

QImage MakeSurface(int width, int height) {
    // The editor's surface is 16 MB. Filled page by page it costs thousands
    // of page faults, more than all the rest of the start-up; in huge pages,
    // where the system offers them, a handful.
    if (width <= 0 || height <= 0) {
        return QImage(width, height, QImage::Format_RGB32); // null: nothing to hold
    }
    unsigned char* bits =
        AllocatePixels(std::size_t(width) * std::size_t(height) * sizeof(Rgb32)).release();
    QImage surface(
        bits, width, height, qsizetype{width} * 4, QImage::Format_RGB32,
        [](void* p) { FreePixelBlock()(static_cast<unsigned char*>(p)); }, bits);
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

    Tile build(TileChoice choice) const {
        return CellTile(choice, cs, surfaceSize.width(), surfaceSize.height());
    }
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
        CopyScaled(RasterOf(surface_), sq.left, sq.top, cs, cs, PicturePixels(tile.picture).view(),
                   CellSource(cs), tile.key, BrushWhite);
        return;
    }
    PutTile(RasterOf(surface_), cache_->tileFor(tile, cs, surface_.size()), sq.left, sq.top);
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
    if (cs == 0) {
        return;
    }
    EnsureSurface32(surface_);
    KindTiles<Rgb32> tiles{};
    for (std::uint8_t kind = KindNorm; kind <= KindZed; ++kind) {
        for (std::uint16_t army = 0; army <= 1; ++army) {
            const Tile& t = cache_->tileFor(*ChooseTile(kind, army), cs, surface_.size());
            tiles[kind][army] = t.empty() ? nullptr : &t;
        }
    }
    DrawCellRows(RasterOf(surface_), tiles, grid, columns, rows, cs);
}

void DrawStartMap(MapRenderer& renderer, std::uint16_t cs) {
    DrawStart(cs, [&renderer](const Grid& grid, int columns, int rows, std::uint16_t size) {
        renderer.DrawCells(grid, columns, rows, size);
    });
}

QImage DrawMapPicture(const Grid& grid, MapSize size, int width, int height, std::uint16_t cs) {
    MapPixels picture = DrawMapPixels(grid, size, width, height, cs);
    if (picture.width == 0 || picture.height == 0) {
        return QImage(width, height, QImage::Format_Indexed8); // null: nothing to hold
    }
    // The image takes the block over: nothing is copied.
    unsigned char* bits = picture.bits.release();
    QImage image(
        bits, picture.width, picture.height, static_cast<qsizetype>(picture.bytesPerLine),
        picture.indexed() ? QImage::Format_Indexed8 : QImage::Format_RGB32,
        [](void* p) { FreePixelBlock()(static_cast<unsigned char*>(p)); }, bits);
    if (picture.indexed()) {
        image.setColorTable(QList<QRgb>(picture.palette.begin(), picture.palette.end()));
    }
    return image;
}

} // namespace kv
