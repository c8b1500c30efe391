// The eight tile pictures and the window's icon as Qt images, decoded from
// the files compiled into the program (view/Tiles.h).
#pragma once

#include "view/Tiles.h"

#include <QByteArray>
#include <QImage>

namespace kv {

// The picture as compiled into the program (Format_RGB32), made on first use.
const QImage& PictureImage(Picture p);
// The window's icon: 32 x 32, 16 colours (a 4-bit BMP).
QImage IconImage();
// A BMP in the forms the pictures are kept in (DecodeBmp), as the image Qt's
// reader gives: 24 bits as Format_RGB32, 4 bits as Format_Indexed8; a null
// image for any other file.
QImage DecodeOwnBmp(const QByteArray& bytes);

} // namespace kv
