// The PNG writer against Qt's decoder: every picture decodes to exactly the
// pixels it was made from, drawn maps as an 8-bit palette, pictures of more
// than 256 colours as true colour.
#include "interop/PngFile.h"
#include "interop/PngImage.h"
#include "interop/Tileset.h"
#include "interop_test_util.h"
#include "model/Errors.h"
#include "view/Renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <set>
#include <string>

namespace {

// The PNG's colour type (IHDR): 3 palette, 2 RGB.
int ColourType(const std::string& png) {
    return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1;
}

// The entries of its palette, from the PLTE chunk's length; 0 without one.
std::size_t PaletteEntries(const std::string& png) {
    const std::size_t at = png.find("PLTE");
    if (at == std::string::npos || at < 4) {
        return 0;
    }
    std::size_t length = 0;
    for (std::size_t i = at - 4; i < at; ++i) {
        length = length << 8 | static_cast<unsigned char>(png[i]);
    }
    return length / 3;
}

QImage Decoded(const std::string& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                   static_cast<int>(png.size()), "PNG"));
    return image.convertToFormat(QImage::Format_RGB32);
}

// A map drawn as the editor shows it once opened: on a surface of its
// image's size that held the start-up map.
QImage Drawn(const kvmaptest::Map& map, kv::MapSize size, std::uint16_t cs) {
    QImage surface = kv::MakeSurface(size.columns() * cs, size.rows() * cs);
    kv::MapRenderer renderer(surface);
    kv::DrawStartMap(renderer, cs);
    renderer.RedrawMap(map.grid, size, cs);
    return surface;
}

// Both pictures of a map decode to the renderer's pixels as a palette: the one
// `kvmap render` writes, drawn in palette indices, and the renderer's own
// surface, whose colours the writer looks up.
TEST(PngFile, DrawnMapsDecodeToTheRenderersPixelsFromAPalette) {
    auto full = kvmaptest::RandomMap(21, true); // every terrain, armies
    auto odd = kvmaptest::RandomMap(5);         // kinds that draw nothing: the start map shows
    auto wide = kvmaptest::RandomMap(8, true);  // 100 x 3
    wide->fields.height = "3";
    auto cleared = kvmaptest::ClearedMap(); // 1 x 1: the start map cut to the surface
    cleared->fields.width = cleared->fields.height = "1";
    const struct {
        const char* name;
        const kvmaptest::Map& map;
        std::uint16_t cs;
    } cases[] = {
        {"full", *full, 20},        {"full", *full, 1},       {"full", *full, 7},
        {"full", *full, 23},        {"odd", *odd, 20},        {"odd", *odd, 37},
        {"wide", *wide, 13},        {"cleared", *cleared, 2}, {"cleared", *cleared, 40},
        {"cleared", *cleared, 300},
    };
    for (const auto& c : cases) {
        const kv::MapSize size = *kv::MapSizeFromTexts(c.map.fields.width, c.map.fields.height);
        const QImage drawn = Drawn(c.map, size, c.cs);
        const QImage picture =
            kv::DrawMapPicture(c.map.grid, size, drawn.width(), drawn.height(), c.cs);
        EXPECT_EQ(picture.format(), QImage::Format_Indexed8) << c.name << " at " << c.cs;
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), drawn) << c.name << " at " << c.cs;
        for (const QImage& image : {picture, drawn}) {
            const std::string png = kvmap::EncodePng(image);
            EXPECT_EQ(ColourType(png), 3) << c.name << " at " << c.cs;
            EXPECT_GE(PaletteEntries(png), 1u) << c.name << " at " << c.cs;
            EXPECT_EQ(Decoded(png), drawn) << c.name << " at " << c.cs;
        }
    }
    // The tileset every Tiled export carries.
    const QImage tiles = kvmap::TerrainTileset().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Decoded(kvmap::EncodePng(tiles)), tiles);
}

// A picture of exactly `colours` distinct colours, the last of them first
// met at its very last pixel (after all else has been given an index).
QImage Coloured(int colours, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++n) {
            const int c = n == width * height - 1 ? colours - 1 : n % (colours - 1);
            image.setPixel(x, y, qRgb(c * 7 % 256, c / 3 % 256, (c * 131 + 11) % 256));
        }
    }
    return image;
}

TEST(PngFile, AtMost256ColoursAPaletteMoreTrueColour) {
    const struct {
        int colours, width, height, type;
    } cases[] = {
        {2, 1, 2, 3}, {256, 41, 17, 3}, {257, 41, 17, 2}, {5000, 300, 97, 2}, {2, 2001, 3, 3},
    };
    for (const auto& c : cases) {
        const QImage image = Coloured(c.colours, c.width, c.height);
        std::set<QRgb> distinct;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                distinct.insert(image.pixel(x, y));
            }
        }
        ASSERT_EQ(distinct.size() <= 256, c.colours <= 256); // the fixture is what it says
        const std::string png = kvmap::EncodePng(image);
        EXPECT_EQ(ColourType(png), c.type) << c.colours << " colours";
        EXPECT_EQ(PaletteEntries(png), c.type == 3 ? static_cast<std::size_t>(c.colours) : 0u)
            << c.colours << " colours";
        EXPECT_EQ(Decoded(png), image) << c.colours << " colours";
    }
    // A palette image whose pixels name entries past its table is written by
    // its colours as Qt reads them (black there), as any other format is.
    QImage outOfTable(3, 2, QImage::Format_Indexed8);
    outOfTable.setColorTable({qRgb(1, 2, 3), qRgb(250, 251, 252)});
    outOfTable.fill(1);
    outOfTable.scanLine(1)[2] = 7; // setPixel refuses it
    EXPECT_EQ(Decoded(kvmap::EncodePng(outOfTable)),
              outOfTable.convertToFormat(QImage::Format_RGB32));
    // Another format is written as the RGB32 picture Qt makes of it.
    const QImage grey = Coloured(300, 40, 20).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(Decoded(kvmap::EncodePng(grey)), grey.convertToFormat(QImage::Format_RGB32));
}

// `kvmap render` writes its picture from plain pixels, without Qt: the same
// file as from the Qt image of the same drawing, and never one whose pixels
// name colours the palette lacks.
TEST(PngFile, PlainPixelsWriteTheSameFileAsTheirImage) {
    auto map = kvmaptest::RandomMap(3, true);
    const kv::MapSize size = *kv::MapSizeFromTexts(map->fields.width, map->fields.height);
    for (const int zoom : {1, 20, 41}) {
        const auto cs = static_cast<std::uint16_t>(zoom);
        const int w = size.columns() * cs, h = size.rows() * cs;
        const kv::MapPixels plain = kv::DrawMapPixels(map->grid, size, w, h, cs);
        ASSERT_TRUE(plain.indexed());
        const std::string png = kvmap::EncodePng(
            kvmap::PngPixels{plain.width, plain.height, plain.bytesPerLine, plain.bits.get(),
                             plain.palette.data(), plain.palette.size()});
        EXPECT_EQ(png, kvmap::EncodePng(kv::DrawMapPicture(map->grid, size, w, h, cs))) << cs;
        EXPECT_EQ(Decoded(png), Drawn(*map, size, cs)) << cs;
    }
    const unsigned char rows[2][4] = {{0, 1, 1, 0}, {1, 0, 2, 0}};
    const std::uint32_t palette[2] = {0xFF102030u, 0xFFFFFFFFu};
    EXPECT_THROW(kvmap::EncodePng(kvmap::PngPixels{3, 2, 4, rows[0], palette, 2}), kv::UserError);
    EXPECT_EQ(ColourType(kvmap::EncodePng(kvmap::PngPixels{3, 1, 4, rows[0], palette, 2})), 3);
}

} // namespace
