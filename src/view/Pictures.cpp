// The tile pictures and the icon, compiled in through pictures/pictures.qrc.
#include "view/Pictures.h"

#include <QResource>

#include <QtGlobal>

#include <array>

// kvcore is a static library: its resources are registered only when asked.
// Q_INIT_RESOURCE must stand outside any namespace.
static void InitPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace kv {

namespace {
constexpr std::array<const char*, 8> Paths = {
    ":/pictures/Inorm.bmp",  ":/pictures/Ibaz.bmp",  ":/pictures/Isk.bmp",  ":/pictures/Ized.bmp",
    ":/pictures/InormA.bmp", ":/pictures/IbazA.bmp", ":/pictures/IskA.bmp", ":/pictures/Ihmyz.bmp",
};

void EnsureResources() {
    static const bool done = [] {
        InitPictureResources();
        return true;
    }();
    (void)done;
}
} // namespace

namespace {

std::uint32_t Le(const uchar* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

} // namespace

QImage DecodeOwnBmp(const QByteArray& bytes) {
    // Only the forms the pictures are stored in: uncompressed, bottom-up,
    // 24 bits or 4 bits with a palette. Anything else is none of ours.
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size < 54 || b[0] != 'B' || b[1] != 'M') {
        return {};
    }
    const std::uint32_t offset = Le(b + 10, 4);
    const std::uint32_t infoSize = Le(b + 14, 4);
    const auto width = static_cast<std::int32_t>(Le(b + 18, 4));
    const auto height = static_cast<std::int32_t>(Le(b + 22, 4));
    const std::uint32_t bpp = Le(b + 28, 2);
    const std::uint32_t compression = Le(b + 30, 4);
    std::uint32_t colours = Le(b + 46, 4);
    if (infoSize < 40 || width <= 0 || height <= 0 || width > 256 || height > 256 ||
        compression != 0 || (bpp != 24 && bpp != 4)) {
        return {};
    }
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    if (offset > size || (size - offset) / stride < static_cast<std::size_t>(height)) {
        return {};
    }
    if (bpp == 24) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const uchar* row = b + offset + static_cast<std::size_t>(height - 1 - y) * stride;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
        }
        return image;
    }
    if (colours == 0 || colours > 16) {
        colours = 16;
    }
    const std::size_t palette = 14 + static_cast<std::size_t>(infoSize);
    if (palette + 4 * colours > offset) {
        return {};
    }
    QList<QRgb> table;
    for (std::uint32_t i = 0; i < colours; ++i) {
        const uchar* c = b + palette + 4 * i;
        table.push_back(qRgb(c[2], c[1], c[0]));
    }
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        const uchar* row = b + offset + static_cast<std::size_t>(height - 1 - y) * stride;
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
            if (index >= colours) {
                return {};
            }
            out[x] = index;
        }
    }
    return image;
}

namespace {

// The pictures are decoded here rather than by Qt's image reader, which
// loads every image format plugin (and libjpeg) to ask whether it reads BMP.
QImage ReadPicture(const char* path) {
    const QResource resource(QString::fromLatin1(path));
    return DecodeOwnBmp(resource.uncompressedData());
}

} // namespace

const char* PicturePath(Picture p) {
    return Paths[static_cast<std::size_t>(p)];
}

const QImage& PictureImage(Picture p) {
    static const std::array<QImage, 8> images = [] {
        EnsureResources();
        std::array<QImage, 8> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = ReadPicture(Paths[i]);
            Q_ASSERT(!all[i].isNull());
        }
        return all;
    }();
    return images[static_cast<std::size_t>(p)];
}

QImage IconImage() {
    EnsureResources();
    return ReadPicture(":/pictures/icon.bmp");
}

} // namespace kv
