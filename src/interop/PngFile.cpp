#include "interop/PngFile.h"

#include "model/Errors.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace kvmap {

namespace {

// libdeflate's level 4: on a drawn map's palette rows (no filter) about as fast
// as level 1 and a fifth smaller; higher levels cost twice the time for a
// tenth less.
constexpr int Level = 4;

void PutBigEndian(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 4);
}

void PutChunk(std::string& out, const char (&type)[5], const char* data, std::size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data, size);
    PutBigEndian(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// The image's colours (RGB, alpha dropped) as palette indices, each row led by
// filter byte 0 ("none": a palette index is no quantity to subtract), and the
// palette; false when the image has more than 256 colours. An exact small hash
// of colour to index: a drawn map repeats a few dozen colours, so nearly every
// pixel is one probe that hits.
class Indexer {
public:
    bool Index(const QImage& image, unsigned char* out, std::vector<QRgb>& palette) {
        const auto width = static_cast<std::size_t>(image.width());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            *out++ = 0;
            for (std::size_t x = 0; x < width; ++x) {
                const QRgb colour = line[x] | 0xFF000000u; // never an empty slot's 0
                std::size_t slot = Slot(colour);
                while (keys_[slot] != colour) {
                    if (keys_[slot] == 0) {
                        if (palette.size() == 256) {
                            return false;
                        }
                        keys_[slot] = colour;
                        values_[slot] = static_cast<unsigned char>(palette.size());
                        palette.push_back(colour);
                        break;
                    }
                    slot = (slot + 1) & (Slots - 1);
                }
                *out++ = values_[slot];
            }
        }
        return true;
    }

private:
    static constexpr std::size_t Slots = 4096; // at most 257 colours go in: short probes
    static std::size_t Slot(QRgb colour) { return (colour * 0x9E3779B1u) >> 20; }
    std::array<QRgb, Slots> keys_{};
    std::array<unsigned char, Slots> values_{};
};

// The image's rows as 8-bit RGB, each led by filter byte 2 ("up", which turns
// the rows a scaled picture repeats into zeros; none for the first row).
void TrueColourRows(const QImage& image, unsigned char* out) {
    const auto width = static_cast<std::size_t>(image.width());
    for (int y = 0; y < image.height(); ++y) {
        const auto* cur = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (y == 0) {
            *out++ = 0;
            for (std::size_t x = 0; x < width; ++x) {
                *out++ = static_cast<unsigned char>(qRed(cur[x]));
                *out++ = static_cast<unsigned char>(qGreen(cur[x]));
                *out++ = static_cast<unsigned char>(qBlue(cur[x]));
            }
        } else {
            const auto* up = reinterpret_cast<const QRgb*>(image.constScanLine(y - 1));
            *out++ = 2;
            for (std::size_t x = 0; x < width; ++x) {
                *out++ = static_cast<unsigned char>(qRed(cur[x]) - qRed(up[x]));
                *out++ = static_cast<unsigned char>(qGreen(cur[x]) - qGreen(up[x]));
                *out++ = static_cast<unsigned char>(qBlue(cur[x]) - qBlue(up[x]));
            }
        }
    }
}

// A buffer of `bytes` left uninitialized, in huge pages where the system
// offers them: one filled page by page costs a page fault every 4 KiB, more
// than the compression of what it holds.
struct FreeBlock {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Block = std::unique_ptr<unsigned char[], FreeBlock>;

Block Allocate(std::size_t bytes) {
    constexpr std::size_t Huge = std::size_t{2} << 20;
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + Huge - 1) / Huge * Huge;
    void* block = std::aligned_alloc(Huge, rounded);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    madvise(block, rounded, MADV_HUGEPAGE); // only a hint: without it, small pages
    return Block(static_cast<unsigned char*>(block));
}

// The rows of an 8-bit palette image as they are, and its table; false when
// a pixel names no entry of the table.
bool CopyIndices(const QImage& image, unsigned char* out, std::vector<QRgb>& palette) {
    const auto width = static_cast<std::size_t>(image.width());
    uchar highest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        *out++ = 0;
        for (std::size_t x = 0; x < width; ++x) {
            highest = std::max(highest, line[x]);
            out[x] = line[x];
        }
        out += width;
    }
    const QList<QRgb> table = image.colorTable();
    palette.assign(table.begin(), table.end());
    return highest < table.size();
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

std::string EncodePng(const QImage& source) {
    // Room for true colour, left uninitialized: only the bytes written are
    // touched, a third of it for a palette.
    const auto width = static_cast<std::size_t>(source.width());
    const auto height = static_cast<std::size_t>(source.height());
    const Block rows = Allocate(height * (1 + 3 * width));
    std::vector<QRgb> palette;
    bool indexed =
        source.format() == QImage::Format_Indexed8 && CopyIndices(source, rows.get(), palette);
    if (!indexed) {
        palette.clear();
        const QImage image = source.format() == QImage::Format_RGB32
                                 ? source
                                 : source.convertToFormat(QImage::Format_RGB32);
        indexed = std::make_unique<Indexer>()->Index(image, rows.get(), palette);
        if (!indexed) {
            TrueColourRows(image, rows.get());
        }
    }
    const std::size_t rowBytes = height * (1 + (indexed ? 1 : 3) * width);

    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(Level));
    if (!compressor) {
        throw kv::UserError("PNG compression failed: out of memory");
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rowBytes);
    const Block idat = Allocate(bound);
    const std::size_t compressed =
        libdeflate_zlib_compress(compressor.get(), rows.get(), rowBytes, idat.get(), bound);
    if (compressed == 0) {
        throw kv::UserError("PNG compression failed");
    }

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits, palette (3) or RGB (2); deflate, filters of method 0, no interlace.
    header +=
        indexed ? std::string("\x08\x03\x00\x00\x00", 5) : std::string("\x08\x02\x00\x00\x00", 5);

    std::string png = "\x89PNG\r\n\x1a\n";
    png.reserve(compressed + 3 * palette.size() + 64);
    PutChunk(png, "IHDR", header.data(), header.size());
    if (indexed) {
        std::string plte;
        for (const QRgb c : palette) {
            plte += static_cast<char>(qRed(c));
            plte += static_cast<char>(qGreen(c));
            plte += static_cast<char>(qBlue(c));
        }
        PutChunk(png, "PLTE", plte.data(), plte.size());
    }
    PutChunk(png, "IDAT", reinterpret_cast<const char*>(idat.get()), compressed);
    PutChunk(png, "IEND", "", 0);
    return png;
}

} // namespace kvmap
