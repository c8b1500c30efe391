// A fast PNG encoder for rendered maps: 8-bit RGB, no alpha.
#pragma once

#include <QImage>

#include <string>

namespace kvmap {

// The PNG file of an opaque image. Rows use the "up" filter, which turns the
// rows a scaled tile repeats into zeros, and zlib's fastest level; strips of
// rows are compressed on several threads and joined into one stream.
std::string EncodePng(const QImage& image);

} // namespace kvmap
