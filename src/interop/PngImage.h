// The PNG writer (PngFile.h) on a Qt image.
#pragma once

#include <QImage>

#include <string>

namespace kvmap {

// The PNG file of an opaque image: a palette image (Format_Indexed8) keeps
// its table and indices; any other, and a palette image whose pixels name
// entries past its table, is written by its colours as Qt reads them.
std::string EncodePng(const QImage& image);

} // namespace kvmap
