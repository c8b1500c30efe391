// The pictures as Qt images. They are decoded by our own reader rather than
// Qt's, which loads every image format plugin (and libjpeg) to ask whether
// it reads BMP.
#include "view/Pictures.h"

#include <array>
#include <cstring>
#include <string_view>

namespace kv {

namespace {

QImage ToImage(const Bitmap& bitmap) {
    if (!bitmap.table.empty()) {
        QImage image(bitmap.width, bitmap.height, QImage::Format_Indexed8);
        image.setColorTable(QList<QRgb>(bitmap.table.begin(), bitmap.table.end()));
        for (int y = 0; y < bitmap.height; ++y) {
            std::memcpy(image.scanLine(y), bitmap.indices.data() + std::size_t(y) * bitmap.width,
                        static_cast<std::size_t>(bitmap.width));
        }
        return image;
    }
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        std::memcpy(image.scanLine(y), bitmap.row(y),
                    static_cast<std::size_t>(bitmap.width) * sizeof(Rgb32));
    }
    return image;
}

} // namespace

QImage DecodeOwnBmp(const QByteArray& bytes) {
    const std::optional<Bitmap> bitmap =
        DecodeBmp(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return bitmap ? ToImage(*bitmap) : QImage();
}

const QImage& PictureImage(Picture p) {
    static const std::array<QImage, 8> images = [] {
        std::array<QImage, 8> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = ToImage(PicturePixels(static_cast<Picture>(i)));
        }
        return all;
    }();
    return images[static_cast<std::size_t>(p)];
}

QImage IconImage() {
    const std::optional<Bitmap> icon = DecodeBmp(IconFile());
    return icon ? ToImage(*icon) : QImage();
}

} // namespace kv
