// The module `kvmap-draw.so`: drawing a map into a PNG, in plain C++ with
// libdeflate, so that `render` loads no Qt.
#include "Parts.h"

#include "interop/PngFile.h"
#include "view/Tiles.h"

namespace {

std::string DrawPng(const kv::Grid& grid, kv::MapSize size, int width, int height,
                    std::uint16_t cs) {
    // A white surface exactly the size of the editor's view of it, holding
    // what the editor's held before the map was opened; in palette indices,
    // which the PNG writer takes as they are.
    const kv::MapPixels picture = kv::DrawMapPixels(grid, size, width, height, cs);
    return kvmap::EncodePng(kvmap::PngPixels{picture.width, picture.height, picture.bytesPerLine,
                                             picture.bits.get(), picture.palette.data(),
                                             picture.palette.size()});
}

} // namespace

extern "C" __attribute__((visibility("default"))) const kvmap::DrawPart* kvmap_draw_part() {
    static const kvmap::DrawPart part{KV_VERSION, DrawPng};
    return &part;
}
