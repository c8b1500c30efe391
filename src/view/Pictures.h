// The eight tile pictures and the window's icon, compiled into the program.
#pragma once

#include <QImage>

namespace kv {

enum class Picture { Inorm, Ibaz, Isk, Ized, InormA, IbazA, IskA, Ihmyz };

// The picture as compiled into the program (Format_RGB32), loaded from the
// resource ":/pictures/<name>.bmp" on first use.
const QImage& PictureImage(Picture p);
// The resource path of a picture, e.g. ":/pictures/Inorm.bmp".
const char* PicturePath(Picture p);
// The window's icon: 32 x 32, 16 colours (":/pictures/icon.bmp", a 4-bit BMP).
QImage IconImage();
// A BMP in the forms the pictures are kept in (uncompressed, bottom-up, 24
// bits as Format_RGB32 or 4 bits as Format_Indexed8): the image Qt's reader
// gives; none for any other file.
QImage DecodeOwnBmp(const QByteArray& bytes);

} // namespace kv
