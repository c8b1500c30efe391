// The PNG writer for rendered maps: 8-bit, no alpha, compressed by libdeflate.
// Plain C++: `kvmap render` writes its pictures without Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvmap {

// An opaque image as the writer takes it: rows `bytesPerLine` apart, each
// of `width` 8-bit indices into `palette` when there is one (every index
// names an entry), or else of 32-bit pixels 0xAARRGGBB (alpha not written).
struct PngPixels {
    int width = 0;
    int height = 0;
    std::size_t bytesPerLine = 0;
    const unsigned char* bits = nullptr;
    const std::uint32_t* palette = nullptr;
    std::size_t paletteSize = 0;
};

// The PNG file: 8-bit indexed for a palette image, as every drawn map is, and
// for 32-bit pixels of at most 256 colours (indexed in the order they first
// appear); 8-bit RGB otherwise. Throws kv::UserError on an index past the
// palette.
std::string EncodePng(const PngPixels& image);

} // namespace kvmap
