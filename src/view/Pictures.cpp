// The tile pictures and the icon, compiled in through pictures/pictures.qrc.
#include "view/Pictures.h"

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

const char* PicturePath(Picture p) {
    return Paths[static_cast<std::size_t>(p)];
}

const QImage& PictureImage(Picture p) {
    static const std::array<QImage, 8> images = [] {
        EnsureResources();
        std::array<QImage, 8> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = QImage(QString::fromLatin1(Paths[i])).convertToFormat(QImage::Format_RGB32);
            Q_ASSERT(!all[i].isNull());
        }
        return all;
    }();
    return images[static_cast<std::size_t>(p)];
}

QImage IconImage() {
    EnsureResources();
    return QImage(QStringLiteral(":/pictures/icon.bmp"));
}

} // namespace kv
