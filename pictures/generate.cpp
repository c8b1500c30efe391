// kv_makepictures: writes the eight tile pictures and the window
// icon into a folder (default: the current one). Deterministic: the textures
// come from a fixed seed and a generator of our own, so every run writes the
// same bytes. Not run by the build; after a change run
//     build/pictures/kv_makepictures pictures
// and commit the files. A test (pictures_regenerate) checks they still match.
//
// Fixed for every map the game knows: sizes, frames and their colours, the army mark, the colour
// ranges and averages, the wall's joints, Ihmyz's red background and insect,
// and the absence of each picture's key colour. The textures are ours.
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// splitmix64: tiny, portable, the same sequence everywhere (the standard
// library's distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

constexpr int Side = 20;
constexpr int Inner = 18; // interior pixels 1..18

struct Rgb {
    int r, g, b;
};
QRgb ToQRgb(Rgb c) {
    return qRgb(c.r, c.g, c.b);
}

constexpr Rgb Crimson{222, 8, 49};
constexpr Rgb WallFrame{82, 81, 82};
constexpr Rgb WallJoint{49, 48, 49};
constexpr Rgb Black{0, 0, 0};
constexpr Rgb MarkYellow{255, 255, 128};
constexpr Rgb Red{255, 0, 0};
constexpr Rgb HmyzDot{247, 190, 41};

// `count` shades from `lo` to `hi`; channel c follows t^gamma[c], which sets
// the average of the shades (used equally often) without moving the ends.
std::vector<Rgb> Ramp(Rgb lo, Rgb hi, int count, std::array<double, 3> gamma) {
    std::vector<Rgb> shades;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / (count - 1);
        auto ch = [&](int a, int b, double g) {
            return static_cast<int>(std::lround(a + (b - a) * std::pow(t, g)));
        };
        shades.push_back(
            {ch(lo.r, hi.r, gamma[0]), ch(lo.g, hi.g, gamma[1]), ch(lo.b, hi.b, gamma[2])});
    }
    return shades;
}

using Field = std::array<std::array<double, Inner>, Inner>; // [y][x], interior
using Mask = std::array<std::array<bool, Inner>, Inner>;

// Smooth value noise: random values on a coarse lattice, bilinearly
// interpolated, plus a little per-pixel grain.
Field Noise(Random& rnd, int cell, double grain) {
    const int n = Inner / cell + 2;
    std::vector<double> lattice(static_cast<std::size_t>(n * n));
    for (double& v : lattice) {
        v = rnd.unit();
    }
    Field f{};
    for (int y = 0; y < Inner; ++y) {
        for (int x = 0; x < Inner; ++x) {
            const double fx = static_cast<double>(x) / cell, fy = static_cast<double>(y) / cell;
            const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
            const double tx = fx - ix, ty = fy - iy;
            auto at = [&](int a, int b) { return lattice[static_cast<std::size_t>(b * n + a)]; };
            const double top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx;
            const double bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx;
            f[y][x] = (top * (1 - ty) + bottom * ty) * (1 - grain) + rnd.unit() * grain;
        }
    }
    return f;
}

// Gives the pixels of `mask` the shades by rank of `value`, each shade used
// equally often: the average colour is the average of the shades.
void Quantise(QImage& img, const Field& value, const Mask& mask, const std::vector<Rgb>& shades) {
    struct Px {
        double v;
        int x, y;
    };
    std::vector<Px> pixels;
    for (int y = 0; y < Inner; ++y) {
        for (int x = 0; x < Inner; ++x) {
            if (mask[y][x]) {
                pixels.push_back({value[y][x], x, y});
            }
        }
    }
    std::stable_sort(pixels.begin(), pixels.end(),
                     [](const Px& a, const Px& b) { return a.v < b.v; });
    const std::size_t n = pixels.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t shade = i * shades.size() / n;
        img.setPixel(pixels[i].x + 1, pixels[i].y + 1, ToQRgb(shades[shade]));
    }
}

// An irregular blob: a polygon of `corners` points at random radii around a
// centre, scaled until it covers `target` interior pixels; the outermost ring
// of the interior stays free so a margin of grass is left inside the frame.
Mask Blob(Random& rnd, int corners, double jitter, double cx, double cy, int target) {
    std::vector<double> angle, radius;
    for (int i = 0; i < corners; ++i) {
        angle.push_back((i + 0.35 * (rnd.unit() - 0.5)) * 2 * std::numbers::pi / corners);
        radius.push_back(1.0 + jitter * (rnd.unit() - 0.5));
    }
    auto build = [&](double scale) {
        Mask m{};
        for (int y = 1; y < Inner - 1; ++y) {
            for (int x = 1; x < Inner - 1; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                double a = std::atan2(dy, dx);
                if (a < angle[0]) {
                    a += 2 * std::numbers::pi;
                }
                // Radius of the polygon's outline in this direction, between
                // the two corners around it.
                int i = 0;
                while (i + 1 < corners && angle[static_cast<std::size_t>(i + 1)] <= a) {
                    ++i;
                }
                const std::size_t i0 = static_cast<std::size_t>(i);
                const std::size_t i1 = static_cast<std::size_t>((i + 1) % corners);
                const double a1 = i + 1 < corners ? angle[i1] : angle[0] + 2 * std::numbers::pi;
                const double t = (a - angle[i0]) / (a1 - angle[i0]);
                const double r = scale * (radius[i0] * (1 - t) + radius[i1] * t);
                m[y][x] = std::hypot(dx, dy) < r;
            }
        }
        return m;
    };
    auto area = [](const Mask& m) {
        int n = 0;
        for (const auto& row : m) {
            n += static_cast<int>(std::count(row.begin(), row.end(), true));
        }
        return n;
    };
    double lo = 1, hi = 20;
    for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2;
        (area(build(mid)) < target ? lo : hi) = mid;
    }
    return build(hi);
}

QImage Framed(Rgb frame) {
    QImage img(Side, Side, QImage::Format_RGB32);
    img.fill(ToQRgb(frame));
    return img;
}

QImage Grass(Random& rnd) {
    // 15 greens from (99, 154, 8) to (140, 195, 41), averaging (120, 173, 23).
    const std::vector<Rgb> greens = Ramp({99, 154, 8}, {140, 195, 41}, 15, {0.95, 1.16, 1.2});
    Field v = Noise(rnd, 4, 0.45);
    const Field fine = Noise(rnd, 2, 0.6);
    for (int y = 0; y < Inner; ++y) {
        for (int x = 0; x < Inner; ++x) {
            v[y][x] = 0.55 * v[y][x] + 0.45 * fine[y][x];
        }
    }
    Mask all{};
    for (auto& row : all) {
        row.fill(true);
    }
    QImage img = Framed(Crimson);
    Quantise(img, v, all, greens);
    return img;
}

QImage Mud(const QImage& grass, Random& rnd) {
    // Browns from (82, 65, 33) to (173, 142, 107), averaging (125, 103, 69);
    // darker, wetter towards the rim and in a few puddles.
    const std::vector<Rgb> browns = Ramp({82, 65, 33}, {173, 142, 107}, 12, {1.12, 1.03, 1.06});
    const Mask patch = Blob(rnd, 11, 0.5, 9.2, 8.8, 194); // three fifths of 324
    const Field n = Noise(rnd, 3, 0.35);
    Field v{};
    for (int y = 0; y < Inner; ++y) {
        for (int x = 0; x < Inner; ++x) {
            int rim = 0; // grass neighbours within two pixels
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    const bool in = xx >= 0 && yy >= 0 && xx < Inner && yy < Inner && patch[yy][xx];
                    rim += in ? 0 : 1;
                }
            }
            v[y][x] = n[y][x] - 0.05 * rim;
        }
    }
    QImage img = grass.copy();
    Quantise(img, v, patch, browns);
    return img;
}

QImage Rock(const QImage& grass, Random& rnd) {
    // Greys from (90, 97, 99) to (165, 174, 181), averaging (131, 140, 141);
    // lit from the top left, with a crack.
    const std::vector<Rgb> greys = Ramp({90, 97, 99}, {165, 174, 181}, 12, {0.83, 0.79, 0.95});
    const Mask patch = Blob(rnd, 9, 0.45, 8.6, 9.4, 162); // half of 324
    const Field n = Noise(rnd, 3, 0.3);
    Field v{};
    for (int y = 0; y < Inner; ++y) {
        for (int x = 0; x < Inner; ++x) {
            v[y][x] = 0.5 * n[y][x] - 0.04 * (x + y);
            // Shadowed edge: pixels whose right or lower neighbour is grass.
            const bool right = x + 1 < Inner && patch[y][x + 1];
            const bool below = y + 1 < Inner && patch[y + 1][x];
            if (!right || !below) {
                v[y][x] -= 0.5;
            }
            const bool left = x > 0 && patch[y][x - 1];
            const bool above = y > 0 && patch[y - 1][x];
            if (!left || !above) {
                v[y][x] += 0.4;
            }
        }
    }
    // A crack running down from the top edge, as the darkest values.
    int x = 7 + static_cast<int>(rnd.unit() * 3), y = 3;
    for (int k = 0; k < 6; ++k) {
        if (patch[y][x]) {
            v[y][x] = -2;
        }
        y += 1;
        x += rnd.unit() < 0.5 ? 1 : 0;
    }
    QImage img = grass.copy();
    Quantise(img, v, patch, greys);
    return img;
}

// The army mark: a capital A of 12 pale yellow pixels in x, y = 12..16.
QImage WithArmy(const QImage& base) {
    static constexpr std::array<std::array<int, 2>, 12> Mark{{{14, 12},
                                                              {13, 13},
                                                              {15, 13},
                                                              {12, 14},
                                                              {16, 14},
                                                              {12, 15},
                                                              {13, 15},
                                                              {14, 15},
                                                              {15, 15},
                                                              {16, 15},
                                                              {12, 16},
                                                              {16, 16}}};
    QImage img = base.copy();
    for (const auto& p : Mark) {
        img.setPixel(p[0], p[1], ToQRgb(MarkYellow));
    }
    return img;
}

QImage Wall() {
    QImage img = Framed(WallFrame);
    for (int y = 1; y <= Inner; ++y) {
        for (int x = 1; x <= Inner; ++x) {
            img.setPixel(x, y, ToQRgb(Black));
        }
    }
    // Zigzag joints: the vertical one in x = 9..10, the horizontal one in
    // y = 9..10, stepping every three pixels; at a step both pixels are set,
    // so each line is closed and the interior falls into four stones.
    for (int t = 1; t <= Inner; ++t) {
        const int phase = (t - 1) % 6;
        const int off = phase < 3 ? 0 : 1;
        const bool step = phase == 2 || phase == 5;
        img.setPixel(9 + off, t, ToQRgb(WallJoint));
        if (step) {
            img.setPixel(9, t, ToQRgb(WallJoint));
            img.setPixel(10, t, ToQRgb(WallJoint));
        }
    }
    for (int t = 1; t <= Inner; ++t) {
        const int phase = (t + 1) % 6;
        const int off = phase < 3 ? 0 : 1;
        const bool step = phase == 2 || phase == 5;
        img.setPixel(t, 10 - off, ToQRgb(WallJoint));
        if (step) {
            img.setPixel(t, 9, ToQRgb(WallJoint));
            img.setPixel(t, 10, ToQRgb(WallJoint));
        }
    }
    return img;
}

QImage Hmyz() {
    constexpr int W = 18, H = 17, Mid = 8;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(ToQRgb(Red));
    // Body: an oval 13 pixels long (x = 2..14), 7 rows high with narrow ends,
    // shaded from (0, 117, 0) along its middle to (0, 93, 0) at its rim, with
    // a darker line between abdomen and thorax.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const double dx = (x - 8.0) / 6.6, dy = (y - Mid) / 3.4;
            const double d = dx * dx + dy * dy;
            if (d <= 1.0) {
                int g = 117 - static_cast<int>(std::lround(24 * d));
                if (x == 10) {
                    g = std::max(93, g - 10);
                }
                img.setPixel(x, y, qRgb(0, g, 0));
            }
        }
    }
    // Legs and feeler above the body; the lower ones are their mirror images.
    // clang-format off
    static constexpr std::array<std::array<int, 2>, 17> Upper{{
        {5, 4},  {4, 3},  {4, 2},  {3, 1},          // hind leg, pointing back
        {8, 4},  {8, 3},  {8, 2},  {7, 1},          // middle leg
        {11, 4}, {12, 3}, {12, 2}, {13, 1},         // front leg, pointing forward
        {15, 6}, {16, 5}, {16, 4}, {16, 3}, {15, 2} // feeler, curving back at its tip
    }};
    // clang-format on
    for (const auto& p : Upper) {
        img.setPixel(p[0], p[1], ToQRgb(Black));
        img.setPixel(p[0], 2 * Mid - p[1], ToQRgb(Black));
    }
    // Two dots at the head end, on the body's top and bottom edge.
    img.setPixel(13, 6, ToQRgb(HmyzDot));
    img.setPixel(13, 10, ToQRgb(HmyzDot));
    return img;
}

// The window icon: a corner of a map (grass, mud, rock and wall cells with
// their crimson and grey lines) under the insect, reduced to 16 colours.
QImage Icon(const QImage& grass, const QImage& mud, const QImage& rock, const QImage& wall,
            const QImage& hmyz) {
    QImage rgb(32, 32, QImage::Format_RGB32);
    const QImage* tiles[2][2] = {{&grass, &mud}, {&rock, &wall}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Each cell shows picture pixels 1..16 (its right and bottom frame
            // as pixel 16), like the map at a smaller cell size.
            const QImage& t = *tiles[y / 16][x / 16];
            const int px = x % 16 == 15 ? 19 : x % 16 + 2;
            const int py = y % 16 == 15 ? 19 : y % 16 + 2;
            rgb.setPixel(x, y, t.pixel(px, py));
        }
    }
    for (int y = 0; y < hmyz.height(); ++y) {
        for (int x = 0; x < hmyz.width(); ++x) {
            if (hmyz.pixel(x, y) != ToQRgb(Red)) {
                rgb.setPixel(x + 7, y + 7, hmyz.pixel(x, y));
            }
        }
    }
    const std::array<Rgb, 16> palette{{Crimson,
                                       {104, 159, 12},
                                       {120, 172, 22},
                                       {136, 190, 37},
                                       {98, 79, 45},
                                       {150, 123, 88},
                                       {105, 112, 116},
                                       {150, 159, 165},
                                       Black,
                                       WallJoint,
                                       WallFrame,
                                       {0, 96, 0},
                                       {0, 116, 0},
                                       HmyzDot,
                                       MarkYellow,
                                       {255, 255, 255}}};
    QImage icon(32, 32, QImage::Format_Indexed8);
    icon.setColorCount(16);
    for (int i = 0; i < 16; ++i) {
        icon.setColor(i, ToQRgb(palette[static_cast<std::size_t>(i)]));
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb c = rgb.pixel(x, y);
            int best = 0, bestD = 1 << 30;
            for (int i = 0; i < 16; ++i) {
                const Rgb p = palette[static_cast<std::size_t>(i)];
                const int d = (qRed(c) - p.r) * (qRed(c) - p.r) +
                              (qGreen(c) - p.g) * (qGreen(c) - p.g) +
                              (qBlue(c) - p.b) * (qBlue(c) - p.b);
                if (d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            icon.setPixel(x, y, static_cast<uint>(best));
        }
    }
    return icon;
}

void Put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& out, int v) {
    Put16(out, v & 0xFFFF);
    Put16(out, (v >> 16) & 0xFFFF);
}

// A 4-bit BMP (16-colour table, rows bottom-up), written by hand: Qt writes
// indexed images as 8-bit BMP only.
QByteArray Bmp4(const QImage& icon) {
    const int w = icon.width(), h = icon.height();
    const int rowBytes = ((w * 4 + 31) / 32) * 4;
    const int offset = 14 + 40 + 16 * 4;
    QByteArray out;
    out.append("BM");
    Put32(out, offset + rowBytes * h);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, w);
    Put32(out, h);
    Put16(out, 1); // planes
    Put16(out, 4); // bits per pixel
    Put32(out, 0); // no compression
    Put32(out, rowBytes * h);
    Put32(out, 2835); // 72 dpi
    Put32(out, 2835);
    Put32(out, 16); // colours used
    Put32(out, 0);
    for (int i = 0; i < 16; ++i) {
        const QRgb c = icon.color(i);
        out.append(static_cast<char>(qBlue(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qRed(c)));
        out.append('\0');
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const int index = icon.pixelIndex(x, y);
            row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        out.append(row);
    }
    return out;
}

bool Write(const QString& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir + "/" + QString::fromLatin1(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "kv_makepictures: cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    return true;
}

bool WriteBmp24(const QString& dir, const char* name, const QImage& img) {
    // Qt writes a Format_RGB888 image as a 24-bit BMP without a colour table.
    const QString path = dir + "/" + QString::fromLatin1(name);
    if (!img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
        std::fprintf(stderr, "kv_makepictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    Random rnd(0x4B415652454CULL); // "KAVREL"
    const QImage norm = Grass(rnd);
    const QImage baz = Mud(norm, rnd);
    const QImage sk = Rock(norm, rnd);
    const QImage zed = Wall();
    const QImage hmyz = Hmyz();
    bool ok = WriteBmp24(dir, "Inorm.bmp", norm) && WriteBmp24(dir, "Ibaz.bmp", baz) &&
              WriteBmp24(dir, "Isk.bmp", sk) && WriteBmp24(dir, "Ized.bmp", zed) &&
              WriteBmp24(dir, "InormA.bmp", WithArmy(norm)) &&
              WriteBmp24(dir, "IbazA.bmp", WithArmy(baz)) &&
              WriteBmp24(dir, "IskA.bmp", WithArmy(sk)) && WriteBmp24(dir, "Ihmyz.bmp", hmyz);
    const QImage icon = Icon(norm, baz, sk, zed, hmyz);
    ok = ok && Write(dir, "icon.bmp", Bmp4(icon));
    // The same icon for the desktop entry: icon themes take PNG, not BMP.
    ok = ok && icon.save(dir + "/icon.png", "PNG");
    return ok ? 0 : 1;
}
