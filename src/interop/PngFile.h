// The PNG writer for rendered maps: 8-bit, no alpha, compressed by libdeflate.
#pragma once

#include <QImage>

#include <string>

namespace kvmap {

// The PNG file of an opaque image: 8-bit indexed when it has at most 256
// colours, as every drawn map has, 8-bit RGB otherwise. A palette image
// (Format_Indexed8) keeps its table and indices; any other is indexed by its
// colours in the order they first appear. Alpha is not written.
std::string EncodePng(const QImage& image);

} // namespace kvmap
