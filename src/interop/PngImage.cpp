/*
 * Lends a QImage's own pixel memory to the plain writer as a PngPixels view, choosing between the
 * image's palette and its 32-bit colours.
 */
#include "interop/PngImage.h"

#include "interop/PngFile.h"

#include <algorithm>
#include <vector>

namespace kvmap {

namespace {

bool IndicesInTable(const QImage& image) {
    const auto entries = static_cast<std::size_t>(image.colorTable().size());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // Stops at width, not bytesPerLine: Qt pads rows to 4 bytes, so a 5-pixel row has 3
        // trailing bytes that are no indices.
        if (std::any_of(line, line + image.width(),
                        [entries](uchar i) { return std::size_t{i} >= entries; })) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string EncodePng(const QImage& image) {
    if (image.format() == QImage::Format_Indexed8 && IndicesInTable(image)) {
        const QList<QRgb> table = image.colorTable();
        // The view holds bare pointers, so this copy must outlive the call.
        const std::vector<std::uint32_t> palette(table.begin(), table.end());
        return EncodePng(PngPixels{image.width(), image.height(),
                                   static_cast<std::size_t>(image.bytesPerLine()),
                                   image.constBits(), palette.data(), palette.size()});
    }
    // Stray indices also land here, since the plain writer would throw on them; at most 256
    // resulting colours are still written indexed.
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    return EncodePng(PngPixels{rgb.width(), rgb.height(),
                               static_cast<std::size_t>(rgb.bytesPerLine()), rgb.constBits(),
                               nullptr, 0});
}

} // namespace kvmap
