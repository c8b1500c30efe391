#include "interop/PngFile.h"

#include "model/Errors.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kvmap {

namespace {

void PutBigEndian(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 4);
}

void PutChunk(std::string& out, const char (&type)[5], const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* crcFrom = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32_z(crc32(0, nullptr, 0), crcFrom, out.size() - start)));
}

// Rows [first, last) as one piece of a raw deflate stream: the last strip
// finishes the stream, the others end on a byte boundary with a sync flush so
// that the pieces can simply be joined.
struct Strip {
    int first = 0;
    int last = 0;
    bool final = false;
    std::unique_ptr<Bytef[]> deflated; // left uninitialized: only what zlib writes is touched
    std::size_t deflatedBytes = 0;
    uLong adler = 0;
    std::size_t rawBytes = 0;
    bool ok = false;
};

void DeflateStrip(const QImage& image, Strip& strip) {
    const auto width = static_cast<std::size_t>(image.width());
    const std::size_t rowBytes = 1 + 3 * width;
    strip.rawBytes = rowBytes * static_cast<std::size_t>(strip.last - strip.first);
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(strip.rawBytes)) + 64;
    strip.deflated.reset(new Bytef[bound]);
    z.next_out = strip.deflated.get();
    z.avail_out = static_cast<uInt>(bound);
    strip.adler = adler32(0, nullptr, 0);
    std::vector<unsigned char> row(rowBytes);
    bool ok = true;
    for (int y = strip.first; y < strip.last && ok; ++y) {
        const auto* cur = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* out = row.data();
        if (y == 0) {
            *out++ = 0; // none: there is no row above
            for (std::size_t x = 0; x < width; ++x) {
                *out++ = static_cast<unsigned char>(qRed(cur[x]));
                *out++ = static_cast<unsigned char>(qGreen(cur[x]));
                *out++ = static_cast<unsigned char>(qBlue(cur[x]));
            }
        } else {
            const auto* up = reinterpret_cast<const QRgb*>(image.constScanLine(y - 1));
            *out++ = 2; // up
            for (std::size_t x = 0; x < width; ++x) {
                *out++ = static_cast<unsigned char>(qRed(cur[x]) - qRed(up[x]));
                *out++ = static_cast<unsigned char>(qGreen(cur[x]) - qGreen(up[x]));
                *out++ = static_cast<unsigned char>(qBlue(cur[x]) - qBlue(up[x]));
            }
        }
        strip.adler = adler32_z(strip.adler, row.data(), rowBytes);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(rowBytes);
        const bool lastRow = y + 1 == strip.last;
        const int flush = !lastRow ? Z_NO_FLUSH : strip.final ? Z_FINISH : Z_SYNC_FLUSH;
        const int status = deflate(&z, flush);
        ok = (flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK) && z.avail_in == 0;
    }
    strip.deflatedBytes = z.total_out;
    deflateEnd(&z);
    strip.ok = ok;
}

} // namespace

std::string EncodePng(const QImage& source) {
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int height = image.height();
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const int strips = height >= 256 ? static_cast<int>(threads) : 1;

    std::vector<Strip> parts(static_cast<std::size_t>(strips));
    for (int i = 0; i < strips; ++i) {
        parts[i].first = height * i / strips;
        parts[i].last = height * (i + 1) / strips;
        parts[i].final = i + 1 == strips;
    }
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        workers.emplace_back(DeflateStrip, std::cref(image), std::ref(parts[i]));
    }
    DeflateStrip(image, parts[0]);
    for (auto& w : workers) {
        w.join();
    }

    std::string idat = "\x78\x01"; // zlib header: deflate, 32K window, fastest
    uLong adler = adler32(0, nullptr, 0);
    for (const auto& part : parts) {
        if (!part.ok) {
            throw kv::UserError("PNG compression failed");
        }
        idat.append(reinterpret_cast<const char*>(part.deflated.get()), part.deflatedBytes);
        adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.rawBytes));
    }
    PutBigEndian(idat, static_cast<std::uint32_t>(adler));

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.width()));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace kvmap
