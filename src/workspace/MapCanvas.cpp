/*
 * Draws the visible part of the map, with army marks, counts and grid lines, into a 32-bit image
 * by copying rows of ready pixels. Draw first has Prepare scale the terrain tiles for the cell
 * size, then collects one pixel block per visible cell of a row: a shared terrain tile, or an army
 * cell that ArmyCell composes from tile, Mark and CountLabel. The caches hold for a single cell
 * size, so Prepare empties them when it changes. Labels too tall for their cell are noted on the
 * way and painted last.
 */
#include "workspace/MapCanvas.h"

#include "view/Renderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// From this cell size up grid lines show.
constexpr int GridFrom = 4;
// At most this many bytes of composed army cells are kept between drawings.
constexpr std::size_t MaxArmyCellBytes = std::size_t{16} << 20;

// Black at alpha 70 of 255 darkens by about 27 %: a channel of 200 becomes about 145.
QColor GridColour() {
    return {0, 0, 0, 70};
}

// Copies `n` pixels. A cell's row is short and a view holds many: those are
// copied inline, 16 bytes a step, which saves a call per cell and row.
inline void CopyPixels(QRgb* to, const QRgb* from, int n) {
    if (n > 64) {
        std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(QRgb));
        return;
    }
    // For n = 30, seven steps copy 28 pixels and the loop after them the last two.
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(to + i, from + i, 4 * sizeof(QRgb));
    }
    for (; i < n; ++i) {
        to[i] = from[i];
    }
}

// An image of cs x cs pixels as one row-contiguous block, and back.
void KeepPixels(const QImage& image, int cs, std::vector<QRgb>& pixels) {
    pixels.resize(static_cast<std::size_t>(cs) * static_cast<std::size_t>(cs));
    for (int y = 0; y < cs; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cs),
                    image.constScanLine(y), static_cast<std::size_t>(cs) * sizeof(QRgb));
    }
}

// Makes an image with its own pixels, so painting on it leaves the kept tile unchanged.
QImage ImageOf(const std::vector<QRgb>& pixels, int cs) {
    QImage image(cs, cs, QImage::Format_RGB32);
    for (int y = 0; y < cs; ++y) {
        std::memcpy(image.scanLine(y),
                    pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cs),
                    static_cast<std::size_t>(cs) * sizeof(QRgb));
    }
    return image;
}

// Index into the five tiles: the known kinds take 0 to 3, any other kind the last one, 4.
int TileIndex(std::uint8_t kind) {
    return kind >= KindNorm && kind <= KindZed ? kind - 1 : 4;
}

} // namespace

// Builds the 20 x 20 originals that Prepare scales from. For i = 4 the kind is 5, ChooseTile gives
// nothing and the tile stays white, which is what TileIndex relies on for unknown kinds.
MapCanvas::MapCanvas(ArmyColours& colours) : colours_(colours) {
    for (int i = 0; i < 5; ++i) {
        QImage cell = MakeSurface(20, 20);
        // A terrain's picture as the main window draws it at 20 pixels; the
        // army is a mark of its own here.
        if (const auto tile = ChooseTile(static_cast<std::uint8_t>(i + 1), 0)) {
            BrushCopy(cell, QRect(0, 0, 20, 20), PictureImage(tile->picture), QRect(1, 1, 20, 20),
                      tile->key);
        }
        base_[static_cast<std::size_t>(i)] = cell;
    }
}

// The colours stand in the order of TileIndex, so the two must change together.
QRgb MapCanvas::TerrainColour(std::uint8_t kind) {
    // Grass, mud, rock and wall as they read at a glance; white as the main
    // window shows a kind it has no picture for.
    constexpr std::array<QRgb, 5> colours = {0xFF6DBE3C, 0xFF8A5A2E, 0xFF9C9C9C, 0xFF1E1E1E,
                                             0xFFFFFFFF};
    return colours[static_cast<std::size_t>(TileIndex(kind))];
}

// Makes the tiles for cell size cs, which must be at least 1. Scaling starts from base_ each time,
// so repeated zooming does not add up losses.
void MapCanvas::Prepare(int cs) {
    if (cs == cs_) {
        return;
    }
    cs_ = cs;
    marks_.clear();
    counts_.clear();
    ForgetArmyCells();
    // Enlarging repeats pixels and keeps their edges hard; shrinking below 20 averages them, where
    // plain picking would drop whole rows and columns.
    const Qt::TransformationMode mode =
        cs >= 20 ? Qt::FastTransformation : Qt::SmoothTransformation;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // Smooth scaling may return another format, while KeepPixels copies the rows as they are.
        QImage scaled = base_[i]
                            .scaled(cs, cs, Qt::IgnoreAspectRatio, mode)
                            .convertToFormat(QImage::Format_RGB32);
        // The plain tile is kept before the lines are painted on the same image, so tiles_ stays
        // free of them.
        KeepPixels(scaled, cs, tiles_[i]);
        if (cs >= GridFrom) {
            // The grid's lines over the map are each cell's right edge, then
            // its bottom edge, blended as a line across the map would be.
            QPainter p(&scaled);
            p.setPen(GridColour());
            p.drawLine(cs - 1, 0, cs - 1, cs - 1);
            p.drawLine(0, cs - 1, cs - 1, cs - 1);
            p.end();
        }
        KeepPixels(scaled, cs, gridTiles_[i]);
    }
}

// Hashes just the used bytes of the name. Grid takes bit 0, tile (0 to 4) bits 1 to 3 and count
// the bits from 9 up, so these three do not overlap: count 3, tile 2 and grid on give 1536 + 4 + 1
// = 1541, which is mixed into the name's hash.
std::size_t MapCanvas::LookHash::operator()(const Look& look) const {
    std::size_t h =
        std::hash<std::string_view>()(std::string_view(look.name.data(), look.nameLength));
    h ^= (static_cast<std::size_t>(look.count) << 9) ^ (static_cast<std::size_t>(look.tile) << 1) ^
         static_cast<std::size_t>(look.grid);
    return h;
}

// Centres the label one pixel above the cell's bottom edge: in a 20-pixel cell a 16 x 12 label
// goes to (2, 7). CountLabel caps the height at the cell size, so y is at least -1, and -1 means
// the label does not fit.
QPoint MapCanvas::LabelPlace(const QImage& label) const {
    return {(cs_ - label.width()) / 2, cs_ - label.height() - 1};
}

// memo_ points into armyCells_, so both must be emptied together. This must not happen while Draw
// still holds pixel pointers in rowTiles_.
void MapCanvas::ForgetArmyCells() {
    armyCells_.clear();
    armyCellBytes_ = 0;
    memo_.assign(static_cast<std::size_t>(GridExtent) * GridExtent, Memo{});
}

// Returns the finished pixels of an army cell, looked up in two steps: memo_ remembers the last
// look of this grid position, which spares hashing while the cell is unchanged, and armyCells_
// shares one composed block among cells that look alike. The indices ci and ri count from 0, and
// the name must fit into look.name.
const QRgb* MapCanvas::ArmyCell(const MapCell& cell, int ci, int ri, int tile, bool grid,
                                QPoint at) {
    Look look;
    const std::string_view name = cell.unitName.view();
    std::copy(name.begin(), name.end(), look.name.begin());
    look.nameLength = static_cast<std::uint8_t>(name.size());
    look.tile = static_cast<std::uint8_t>(tile);
    look.grid = grid;
    // Below CountFrom no count is drawn, so a 0 here lets armies that differ just in count share
    // one block.
    look.count = cs_ >= CountFrom ? cell.unitCount : 0;
    Memo& memo = memo_[static_cast<std::size_t>(ri) * GridExtent + static_cast<std::size_t>(ci)];
    if (memo.composed == nullptr || !(memo.look == look)) {
        auto it = armyCells_.find(look);
        if (it == armyCells_.end()) {
            QImage composed =
                ImageOf((grid ? gridTiles_ : tiles_)[static_cast<std::size_t>(tile)], cs_);
            Composed result;
            QPainter p(&composed);
            p.drawImage(0, 0, Mark(cell));
            if (cs_ >= CountFrom) {
                const QImage& label = CountLabel(cell.unitCount);
                const QPoint place = LabelPlace(label);
                if (place.y() >= 0) {
                    p.drawImage(place, label);
                } else {
                    result.overhang = true;
                }
            }
            p.end();
            KeepPixels(composed, cs_, result.pixels);
            armyCellBytes_ += result.pixels.size() * sizeof(QRgb);
            it = armyCells_.emplace(look, std::move(result)).first;
        }
        // Keeps the entry's address, so armyCells_ must not move its entries when others are
        // added.
        memo = {look, &it->second};
    }
    // Noted on cached looks too, because the list is emptied at each Draw and the place differs
    // from cell to cell.
    if (memo.composed->overhang) {
        overhangs_.push_back({at, cell.unitCount});
    }
    return memo.composed->pixels.data();
}

// origin is the map pixel shown at the top left of out; it may be negative, and what lies beyond
// the map is filled with background. out must have 32-bit pixels, as its lines are written as
// QRgb.
void MapCanvas::Draw(QImage& out, QPoint origin, int cs, const Grid& grid, int columns, int rows,
                     bool gridLines) {
    Prepare(cs);
    // Checked before any pointer is collected, so a single drawing may pass the limit. At cs = 40
    // a block takes 6400 bytes, so about 2600 different looks fit.
    if (armyCellBytes_ > MaxArmyCellBytes) {
        // Keeps what a scroll across a large map composes within bounds.
        ForgetArmyCells();
    }
    columns = std::clamp(columns, 0, GridMax);
    rows = std::clamp(rows, 0, GridMax);
    const int w = out.width();
    const int h = out.height();
    // The background line grows when needed and is not cut; a narrower image uses its beginning.
    if (background_.size() < static_cast<std::size_t>(w)) {
        background_.assign(static_cast<std::size_t>(w), Background);
    }
    const int mapW = columns * cs;
    const int mapH = rows * cs;
    // The part of `out` the map covers.
    const int x0 = std::clamp(-origin.x(), 0, w);
    const int x1 = std::clamp(mapW - origin.x(), 0, w);
    const int y0 = std::clamp(-origin.y(), 0, h);
    const int y1 = std::clamp(mapH - origin.y(), 0, h);
    // Columns c0 up to but not including c1 are at least partly visible. With origin x = -30, ten
    // columns of 20 pixels and w = 200, x0 is 30 and x1 is 200, so c0 = 0 and c1 = 169 / 20 + 1 =
    // 9. A map out of view gives an empty range, and the test also keeps negative values out of
    // the division.
    const int c0 = x0 < x1 ? (origin.x() + x0) / cs : 0;
    const int c1 = x0 < x1 ? (origin.x() + x1 - 1) / cs + 1 : 0;
    const bool lines = gridLines && cs >= GridFrom;
    const auto& terrain = lines ? gridTiles_ : tiles_;
    const auto fill = [this](QRgb* to, int n) {
        std::memcpy(to, background_.data(), static_cast<std::size_t>(n) * sizeof(QRgb));
    };
    overhangs_.clear();
    int rowOfTiles = -1;
    // One look-up of the pixels, not one a line: a tall, narrow part (a
    // preview's edge) is mostly lines.
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        if (y < y0 || y >= y1 || x0 >= x1) {
            fill(line, w);
            continue;
        }
        const int my = origin.y() + y;
        const int ri = my / cs;
        const int oy = my % cs;
        // The cells are looked up once per map row; the following lines of the same row reuse the
        // pointers with another offset oy.
        if (ri != rowOfTiles) {
            rowOfTiles = ri;
            rowTiles_.clear();
            for (int ci = c0; ci < c1; ++ci) {
                // The grid is indexed column first and from 1.
                const MapCell& cell = grid[ci + 1][ri + 1];
                const int tile = TileIndex(cell.kind);
                rowTiles_.push_back(
                    HasArmy(cell) ? ArmyCell(cell, ci, ri, tile, lines,
                                             QPoint(ci * cs - origin.x(), ri * cs - origin.y()))
                                  : terrain[static_cast<std::size_t>(tile)].data());
            }
        }
        fill(line, x0);
        fill(line + x1, w - x1);
        const std::size_t rowStart = static_cast<std::size_t>(oy) * static_cast<std::size_t>(cs);
        int x = x0;
        // The first cell may start outside the view: with origin x = 25 and cs = 20, off is 5 and
        // 15 pixels are copied; later cells start at 0, and the last is cut at x1.
        int off = (origin.x() + x0) % cs;
        for (const QRgb* tile : rowTiles_) {
            const int n = std::min(cs - off, x1 - x);
            CopyPixels(line + x, tile + rowStart + off, n);
            x += n;
            off = 0;
        }
    }
    // These labels reach above their own cell, so they are painted once the line copies are done
    // and can no longer cover them.
    if (!overhangs_.empty()) {
        QPainter p(&out);
        for (const Overhang& o : overhangs_) {
            const QImage& label = CountLabel(o.count);
            p.drawImage(o.at + LabelPlace(label), label);
        }
    }
}

// Marks are cached by colour and letter, for example "#e6194bK", so species that share both share
// a mark. Asking for the colour can also assign one, so the first drawing of a new name settles
// its colour.
const QImage& MapCanvas::Mark(const MapCell& cell) {
    const QColor colour = colours_.Of(cell.unitName.view());
    const QString letter = ArmyColours::Letter(cell.unitName.view());
    const QString key = colour.name() + letter;
    auto it = marks_.find(key);
    if (it != marks_.end()) {
        return *it;
    }
    // Transparent around the disc, so the terrain tile beneath stays visible.
    QImage mark(cs_, cs_, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing, cs_ >= 8);
    if (cs_ < 6) {
        p.fillRect(mark.rect(), colour);
    } else {
        // A disc, in the upper part of the cell when the count shows below.
        const double d = cs_ >= CountFrom ? cs_ * 0.6 : cs_ * 0.8;
        // Where counts show, a 40-pixel cell gets a disc 24 wide at (8, 2.4), leaving 13.6 pixels
        // below it; without counts it is 32 wide, centred at (4, 4).
        const QRectF disc((cs_ - d) / 2, cs_ >= CountFrom ? cs_ * 0.06 : (cs_ - d) / 2, d, d);
        p.setPen(QPen(QColor(0, 0, 0, 160), cs_ >= 16 ? 1.5 : 1.0));
        p.setBrush(colour);
        p.drawEllipse(disc);
        if (cs_ >= 10) {
            QFont font;
            // At cs = 10 without counts, d is 8 and 0.7 of it cuts to 5, so the minimum of 6
            // applies.
            font.setPixelSize(std::max(6, static_cast<int>(d * 0.7)));
            font.setBold(true);
            p.setFont(font);
            p.setPen(ArmyColours::TextOn(colour));
            p.drawText(disc, Qt::AlignCenter, letter);
        }
    }
    p.end();
    return *marks_.insert(key, mark);
}

const QImage& MapCanvas::CountLabel(std::uint16_t count) {
    auto it = counts_.find(count);
    if (it != counts_.end()) {
        return *it;
    }
    const QString text = QString::number(count);
    QFont font;
    font.setBold(true);
    // Starts at three tenths of the cell, at least 7, and shrinks no further than 6: a 32-pixel
    // cell starts at 9.
    int px = std::max(7, cs_ * 3 / 10);
    font.setPixelSize(px);
    // As large as fits the cell's width.
    while (px > 6 && QFontMetrics(font).horizontalAdvance(text) > cs_ - 2) {
        font.setPixelSize(--px);
    }
    const QFontMetrics fm(font);
    // Two spare pixels frame the text. The caps keep the label within the cell's size, so text
    // still too wide at 6 pixels is cut at the label's edges.
    const int w = std::min(cs_, fm.horizontalAdvance(text) + 2);
    const int h = std::min(cs_, fm.height());
    QImage label(w, h, QImage::Format_ARGB32_Premultiplied);
    label.fill(QColor(0, 0, 0, 150));
    QPainter p(&label);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(label.rect(), Qt::AlignCenter, text);
    p.end();
    return *counts_.insert(count, label);
}

} // namespace kv
