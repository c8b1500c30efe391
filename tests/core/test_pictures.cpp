// The facts of the tile pictures, on the files compiled in.
#include "view/Renderer.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

using namespace kv;

namespace {

// Used both as inclusive bounds and as an average. Plain ints, so differences and comparisons need
// no care about wrapping.
struct Rgb {
    int r, g, b;
};
// These are 0xAARRGGBB words. The alpha must be FF, because QImage::pixel reports opaque pixels
// that way and the tests compare whole words with ==.
constexpr QRgb Crimson = 0xFFDE0831u; // (222, 8, 49)
constexpr QRgb WallFrame = 0xFF525152u;
constexpr QRgb WallJoint = 0xFF313031u;
constexpr QRgb MarkYellow = 0xFFFFFF80u;
constexpr QRgb Red = 0xFFFF0000u;
constexpr QRgb HmyzDot = 0xFFF7BE29u;

// This QByteArray constructor copies, so a test may change the result without touching the
// compiled-in picture.
QByteArray Bytes(std::string_view file) {
    return QByteArray(file.data(), static_cast<qsizetype>(file.size()));
}
// The file as Qt's own reader reads it.
QImage QtRead(std::string_view file) {
    return QImage::fromData(Bytes(file), "BMP");
}
// Reads a little-endian number of up to four bytes, highest byte first: 36 00 00 00 gives 0x36 =
// 54. The cast to uint8_t matters where char is signed, since a byte such as 0xFF would otherwise
// be sign-extended and set all the upper bits. The caller makes sure that at + size lies within b.
std::uint32_t Le(const QByteArray& b, int at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

struct Facts {
    Picture picture;
    const char* file;
    int width, height;
};
constexpr std::array<Facts, 8> All{{{Picture::Inorm, "Inorm.bmp", 20, 20},
                                    {Picture::Ibaz, "Ibaz.bmp", 20, 20},
                                    {Picture::Isk, "Isk.bmp", 20, 20},
                                    {Picture::Ized, "Ized.bmp", 20, 20},
                                    {Picture::InormA, "InormA.bmp", 20, 20},
                                    {Picture::IbazA, "IbazA.bmp", 20, 20},
                                    {Picture::IskA, "IskA.bmp", 20, 20},
                                    {Picture::Ihmyz, "Ihmyz.bmp", 18, 17}}};
// The pictures with the crimson frame. The wall has a frame of its own and the insect another
// size, so both are tested separately.
constexpr std::array<Picture, 6> Terrains{Picture::Inorm,  Picture::Ibaz,  Picture::Isk,
                                          Picture::InormA, Picture::IbazA, Picture::IskA};

// Tests a box in RGB space with each channel on its own and both ends included.
bool InRange(QRgb c, Rgb lo, Rgb hi) {
    return qRed(c) >= lo.r && qRed(c) <= hi.r && qGreen(c) >= lo.g && qGreen(c) <= hi.g &&
           qBlue(c) >= lo.b && qBlue(c) <= hi.b;
}
constexpr Rgb GrassLo{99, 154, 8}, GrassHi{140, 195, 41};

bool OnEdge(const QImage& img, int x, int y) {
    return x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1;
}

} // namespace

TEST(Pictures, CompiledInAs24BitBmpWithoutColourTableMatchingTheCommittedFiles) {
    for (const Facts& f : All) {
        SCOPED_TRACE(f.file);
        const QByteArray bytes = Bytes(PictureFile(f.picture));
        // Must stop the test on failure: the reads below index the headers without a check, up to
        // byte 49.
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(bytes.left(2), "BM");
        EXPECT_EQ(Le(bytes, 10, 4), 54u); // pixels right after the headers: no colour table
        // The info header's own size. With the 14 bytes of the file header before it, it ends at
        // 54, where the pixels start.
        EXPECT_EQ(Le(bytes, 14, 4), 40u);
        EXPECT_EQ(Le(bytes, 18, 4), static_cast<std::uint32_t>(f.width));
        // Compared as unsigned, so a negative height, which BMP uses for rows stored top down,
        // fails here too.
        EXPECT_EQ(Le(bytes, 22, 4), static_cast<std::uint32_t>(f.height));
        EXPECT_EQ(Le(bytes, 28, 2), 24u); // bits per pixel
        EXPECT_EQ(Le(bytes, 30, 4), 0u);  // uncompressed
        EXPECT_EQ(Le(bytes, 46, 4), 0u);  // colours used
        // KV_SOURCE_DIR is joined to the path at compile time, so the source tree must still be in
        // that place when the test runs. The comparison of all bytes then shows a picture that was
        // changed on disk but not compiled in again.
        QFile disk(QStringLiteral(KV_SOURCE_DIR "/pictures/") + QString::fromLatin1(f.file));
        ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
        EXPECT_EQ(disk.readAll(), bytes);

        const QImage& img = PictureImage(f.picture);
        EXPECT_EQ(img.size(), QSize(f.width, f.height));
        EXPECT_EQ(img.format(), QImage::Format_RGB32);
    }
}

TEST(Pictures, FramesAndNoKeyColour) {
    for (Picture p : Terrains) {
        const QImage& img = PictureImage(p);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                if (OnEdge(img, x, y)) {
                    ASSERT_EQ(img.pixel(x, y), Crimson) << int(p) << " " << x << "," << y;
                }
                ASSERT_NE(img.pixel(x, y), KeyBlack) << int(p) << " " << x << "," << y;
            }
        }
    }
    // The wall is mostly KeyBlack inside its frame, so the colour it must not contain is KeyWhite.
    const QImage& zed = PictureImage(Picture::Ized);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QRgb c = zed.pixel(x, y);
            ASSERT_NE(c, KeyWhite);
            if (OnEdge(zed, x, y)) {
                ASSERT_EQ(c, WallFrame) << x << "," << y;
            } else {
                ASSERT_TRUE(c == KeyBlack || c == WallJoint) << x << "," << y;
            }
        }
    }
}

TEST(Pictures, ArmyMarkIsTwelvePaleYellowPixelsOnTheBasePicture) {
    // Pairs of column and row. Read row by row from 12 to 16 they draw a capital A: one pixel,
    // two, two, a bar of five, two.
    const std::set<std::pair<int, int>> mark = {{14, 12}, {13, 13}, {15, 13}, {12, 14},
                                                {16, 14}, {12, 15}, {13, 15}, {14, 15},
                                                {15, 15}, {16, 15}, {12, 16}, {16, 16}};
    const std::pair<Picture, Picture> pairs[] = {{Picture::Inorm, Picture::InormA},
                                                 {Picture::Ibaz, Picture::IbazA},
                                                 {Picture::Isk, Picture::IskA}};
    for (const auto& [base, army] : pairs) {
        const QImage &b = PictureImage(base), &a = PictureImage(army);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                if (mark.count({x, y}) != 0) {
                    ASSERT_EQ(a.pixel(x, y), MarkYellow) << x << "," << y;
                } else {
                    // Everything outside the mark must equal the base picture, so an edit to a
                    // base picture has to be repeated in its army picture.
                    ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
                }
            }
        }
    }
}

// Colour ranges, averages and coverage of grass, mud and rock.
TEST(Pictures, TerrainColoursRangesAndAverages) {
    // The average is taken over the pixels between lo and hi only, and the shares are the part of
    // the interior those pixels cover.
    struct Patch {
        Picture picture;
        Rgb lo, hi, average;
        double minShare, maxShare; // of the 18 x 18 interior
    };
    // Of 324 interior pixels, 0.55 to 0.65 allows 179 to 210 for mud, and 0.45 to 0.55 allows 146
    // to 178 for rock. Grass has to fill the interior completely.
    const Patch patches[] = {
        {Picture::Inorm, GrassLo, GrassHi, {120, 173, 23}, 1.0, 1.0},
        {Picture::Ibaz, {82, 65, 33}, {173, 142, 107}, {125, 103, 69}, 0.55, 0.65},
        {Picture::Isk, {90, 97, 99}, {165, 174, 181}, {131, 140, 141}, 0.45, 0.55},
    };
    const QImage& grass = PictureImage(Picture::Inorm);
    for (const Patch& p : patches) {
        SCOPED_TRACE(int(p.picture));
        const QImage& img = PictureImage(p.picture);
        double sum[3] = {};
        int n = 0;
        std::set<QRgb> colours;
        for (int y = 1; y <= 18; ++y) {
            for (int x = 1; x <= 18; ++x) {
                const QRgb c = img.pixel(x, y);
                // A pixel counts as either patch or grass, never both, because the ranges do not
                // overlap: mud ends at green 142 where grass starts at 154, and rock starts at
                // blue 99 where grass ends at 41. New ranges must keep such a gap.
                if (InRange(c, p.lo, p.hi)) {
                    sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
                    ++n;
                    colours.insert(c);
                    // The patches leave a margin of grass inside the frame.
                    if (p.picture != Picture::Inorm) {
                        EXPECT_FALSE(x == 1 || x == 18 || y == 1 || y == 18) << x << "," << y;
                    }
                } else {
                    // Around a patch: the same grass as Inorm.
                    ASSERT_TRUE(InRange(c, GrassLo, GrassHi)) << x << "," << y;
                    ASSERT_EQ(c, grass.pixel(x, y)) << x << "," << y;
                }
            }
        }
        const double share = n / 324.0;
        EXPECT_GE(share, p.minShare);
        EXPECT_LE(share, p.maxShare);
        // If no pixel matched, the division gives NaN, which fails the comparison instead of
        // stopping the program.
        EXPECT_NEAR(sum[0] / n, p.average.r, 3.0);
        EXPECT_NEAR(sum[1] / n, p.average.g, 3.0);
        EXPECT_NEAR(sum[2] / n, p.average.b, 3.0);
        // A lower limit on distinct colours, so that a flat fill with the right average does not
        // pass.
        EXPECT_GE(colours.size(), 10u);
        if (p.picture == Picture::Inorm) {
            EXPECT_LE(colours.size(), 18u); // about fifteen greens
        }
    }
}

TEST(Pictures, WallJointsZigzagThroughTheMiddleIntoFourStones) {
    const QImage& zed = PictureImage(Picture::Ized);
    for (int t = 1; t <= 18; ++t) {
        // The upright joint needs a pixel in column 9 or 10 of every row, and the level joint one
        // in row 9 or 10 of every column. Either of the two will do, which leaves room for the
        // zigzag.
        EXPECT_TRUE(zed.pixel(9, t) == WallJoint || zed.pixel(10, t) == WallJoint) << t;
        EXPECT_TRUE(zed.pixel(t, 9) == WallJoint || zed.pixel(t, 10) == WallJoint) << t;
    }
    // One flag for each pixel of the 20 x 20 picture, at y * 20 + x.
    std::vector<int> seen(400, 0);
    int stones = 0;
    for (int y = 1; y <= 18; ++y) {
        for (int x = 1; x <= 18; ++x) {
            const QRgb c = zed.pixel(x, y);
            if (c == WallJoint) {
                EXPECT_TRUE(x == 9 || x == 10 || y == 9 || y == 10) << x << "," << y;
            }
            if (c != KeyBlack || seen[y * 20 + x] != 0) {
                continue;
            }
            ++stones; // flood the 4-connected black block
            std::vector<std::pair<int, int>> todo{{x, y}};
            // Marked when put on the list, not when taken off, so no pixel is listed twice.
            seen[y * 20 + x] = 1;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                const std::pair<int, int> next[] = {
                    {cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                for (const auto& [nx, ny] : next) {
                    // Needs no bounds check: the fill starts inside, and the frame is not
                    // KeyBlack, so it stops there. Diagonal neighbours are left out, so stones
                    // touching only at a corner count as two.
                    if (zed.pixel(nx, ny) == KeyBlack && seen[ny * 20 + nx] == 0) {
                        seen[ny * 20 + nx] = 1;
                        todo.push_back({nx, ny});
                    }
                }
            }
        }
    }
    // A gap in a joint would merge stones and lower the count; a stray black pixel cut off by
    // joints would raise it.
    EXPECT_EQ(stones, 4);
}

TEST(Pictures, HmyzIsAGreenInsectOnRed) {
    const QImage& img = PictureImage(Picture::Ihmyz);
    ASSERT_EQ(img.size(), QSize(18, 17));
    EXPECT_EQ(img.pixel(0, 16), Red); // the transparent colour of its control
    // Start values beyond both ends, so the first body pixel replaces them all. With no body pixel
    // the length comes out as -1 - 99 + 1 = -99 and the check fails.
    int minX = 99, maxX = -1, minY = 99, maxY = -1, dots = 0;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 18; ++x) {
            const QRgb c = img.pixel(x, y);
            if (OnEdge(img, x, y)) {
                ASSERT_EQ(c, Red) << x << "," << y;
            }
            const bool body = qRed(c) == 0 && qBlue(c) == 0 && qGreen(c) >= 93 && qGreen(c) <= 117;
            ASSERT_TRUE(c == Red || c == KeyBlack || c == HmyzDot || body) << x << "," << y;
            if (body) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            dots += c == HmyzDot ? 1 : 0;
            // Legs and feelers above and below are mirror images.
            if (c == KeyBlack) {
                // Row 8 is the axis: row 2 pairs with row 14, and row 8 with itself. As both
                // halves are visited, a black pixel missing on either side is found.
                EXPECT_EQ(img.pixel(x, 16 - y), KeyBlack) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(maxX - minX + 1, 13);     // body about 13 long
    EXPECT_NEAR(maxY - minY + 1, 6, 1); // and 6 high
    EXPECT_EQ(dots, 2);
}

TEST(Pictures, IconIs32By32In16Colours) {
    const QByteArray bytes = Bytes(IconFile());
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(Le(bytes, 28, 2), 4u); // 4-bit BMP, 16-colour table
    EXPECT_EQ(Le(bytes, 46, 4), 16u);
    const QImage icon = IconImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    std::set<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            colours.insert(icon.pixel(x, y));
        }
    }
    // Counts the colours the pixels really use, which may be fewer than the entries in the table.
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GE(colours.size(), 8u);
}

// The pictures are decoded without Qt's image reader (which loads every image
// plugin to ask about BMP); they must come out exactly as Qt reads them.
TEST(Pictures, OwnDecoderGivesQtsImageOfEveryPicture) {
    // The icon goes first, as index 0 in the trace. It is the 4-bit file with a colour table, so
    // the loop covers both forms the decoders accept here.
    std::vector<std::string_view> files = {IconFile()};
    for (const Picture p : {Picture::Inorm, Picture::Ibaz, Picture::Isk, Picture::Ized,
                            Picture::InormA, Picture::IbazA, Picture::IskA, Picture::Ihmyz}) {
        files.push_back(PictureFile(p));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage qt = QtRead(files[i]);
        ASSERT_FALSE(qt.isNull());
        const QImage own = DecodeOwnBmp(Bytes(files[i]));
        EXPECT_EQ(own.format(), qt.format());
        EXPECT_EQ(own, qt);
        // The plain pixels the drawing without Qt uses are the same colours.
        const std::optional<Bitmap> plain = DecodeBmp(files[i]);
        ASSERT_TRUE(plain);
        // Brings the icon and the pictures alike to 0xFFRRGGBB words, the form in which the plain
        // pixels are compared.
        const QImage rgb = qt.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(plain->width, rgb.width());
        ASSERT_EQ(plain->height, rgb.height());
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < rgb.width(); ++x) {
                ASSERT_EQ(plain->row(y)[x], rgb.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(PictureImage(Picture::Ihmyz), QtRead(PictureFile(Picture::Ihmyz)));
    // What is none of the pictures' forms is refused, not misread.
    const QByteArray wall = Bytes(PictureFile(Picture::Ized));
    // Returns a changed copy; QByteArray detaches on writing, so wall itself stays intact for the
    // next case.
    auto with = [&](int at, char byte) {
        QByteArray b = wall;
        b[at] = byte;
        return b;
    };
    // In order: no data, one byte short of the headers, the last pixel byte missing, a wrong first
    // letter, 8 bits per pixel, a compression other than 0, and a height of 0 (its low byte was
    // 20, the others are 0 already).
    for (const QByteArray& bad : {QByteArray(), wall.left(53), wall.left(wall.size() - 1),
                                  with(0, 'X'), with(28, 8), with(30, 1), with(22, 0)}) {
        EXPECT_TRUE(DecodeOwnBmp(bad).isNull()) << bad.size();
        // The size is passed along because BMP data contains zero bytes, at which a view made from
        // the pointer alone would end.
        EXPECT_FALSE(DecodeBmp(std::string_view(bad.constData(), bad.size()))) << bad.size();
    }
}
