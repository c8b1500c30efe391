#include "interop/PngFile.h"

#include "model/Errors.h"
#include "view/Tiles.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kvmap {

namespace {

// libdeflate's level 4: on a drawn map's palette rows (no filter) about as fast
// as level 1 and a fifth smaller; higher levels cost twice the time for a
// tenth less.
constexpr int Level = 4;

using Rgb = std::uint32_t;

template <class Pixel> const Pixel* Row(const PngPixels& image, int y) {
    return reinterpret_cast<const Pixel*>(image.bits +
                                          static_cast<std::size_t>(y) * image.bytesPerLine);
}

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
    bool Index(const PngPixels& image, unsigned char* out, std::vector<Rgb>& palette) {
        const auto width = static_cast<std::size_t>(image.width);
        for (int y = 0; y < image.height; ++y) {
            const Rgb* line = Row<Rgb>(image, y);
            *out++ = 0;
            for (std::size_t x = 0; x < width; ++x) {
                const Rgb colour = line[x] | 0xFF000000u; // never an empty slot's 0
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
    static std::size_t Slot(Rgb colour) { return (colour * 0x9E3779B1u) >> 20; }
    std::array<Rgb, Slots> keys_{};
    std::array<unsigned char, Slots> values_{};
};

// The image's rows as 8-bit RGB, each led by filter byte 2 ("up", which turns
// the rows a scaled picture repeats into zeros; none for the first row).
void TrueColourRows(const PngPixels& image, unsigned char* out) {
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const Rgb* cur = Row<Rgb>(image, y);
        const Rgb* up = y == 0 ? nullptr : Row<Rgb>(image, y - 1);
        *out++ = up == nullptr ? 0 : 2;
        for (std::size_t x = 0; x < width; ++x) {
            const Rgb above = up == nullptr ? 0 : up[x];
            for (const int shift : {16, 8, 0}) {
                *out++ = static_cast<unsigned char>((cur[x] >> shift) - (above >> shift));
            }
        }
    }
}

// The rows of an 8-bit palette image as they are.
void CopyIndices(const PngPixels& image, unsigned char* out) {
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* line = Row<unsigned char>(image, y);
        *out++ = 0;
        if (std::any_of(line, line + width,
                        [&image](unsigned char i) { return i >= image.paletteSize; })) {
            throw kv::UserError("PNG: a pixel names no entry of the palette");
        }
        std::memcpy(out, line, width);
        out += width;
    }
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

std::string EncodePng(const PngPixels& image) {
    // Room for true colour, left uninitialized: only the bytes written are
    // touched, a third of it for a palette.
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    const kv::PixelBlock rows = kv::AllocatePixels(height * (1 + 3 * width));
    std::vector<Rgb> palette;
    bool indexed = image.palette != nullptr;
    if (indexed) {
        CopyIndices(image, rows.get());
        palette.assign(image.palette, image.palette + image.paletteSize);
    } else {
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
    const kv::PixelBlock idat = kv::AllocatePixels(bound);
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
        for (const Rgb c : palette) {
            for (const int shift : {16, 8, 0}) {
                plte += static_cast<char>(c >> shift);
            }
        }
        PutChunk(png, "PLTE", plte.data(), plte.size());
    }
    PutChunk(png, "IDAT", reinterpret_cast<const char*>(idat.get()), compressed);
    PutChunk(png, "IEND", "", 0);
    return png;
}

} // namespace kvmap
