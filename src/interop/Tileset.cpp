#include "interop/Tileset.h"

#include "interop/MapTmx.h"
#include "view/Renderer.h"

namespace kvmap {

QImage TerrainTileset() {
    // The renderer draws cell (x, y) from pixel ((x - 1) * 20 + 1, (y - 1) * 20 + 1).
    QImage surface = kv::MakeSurface(4 * TileSide + 1, TileSide + 1);
    {
        kv::MapRenderer renderer(surface);
        for (int kind = kv::KindNorm; kind <= kv::KindZed; ++kind) {
            renderer.DrawTile(*kv::ChooseTile(static_cast<std::uint8_t>(kind), 0), kind, 1,
                              TileSide);
        }
    }
    return surface.copy(1, 1, 4 * TileSide, TileSide);
}

} // namespace kvmap
