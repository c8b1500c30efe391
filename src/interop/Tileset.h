// The tileset's image that every exported Tiled map names.
#pragma once

#include <QImage>

namespace kvmap {

// The four terrains side by side (80 x 20, norm, baz, sk, zed), each exactly
// as `kvmap render` draws a cell of that kind at cell size 20.
QImage TerrainTileset();

} // namespace kvmap
