#include "workspace/MapCanvas.h"

#include "view/Renderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace kv {

namespace {

int TileIndex(std::uint8_t kind) {
    return kind >= KindNorm && kind <= KindZed ? kind - 1 : 4;
}

} // namespace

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

QRgb MapCanvas::TerrainColour(std::uint8_t kind) {
    // Grass, mud, rock and wall as they read at a glance; white as the main
    // window shows a kind it has no picture for.
    constexpr std::array<QRgb, 5> colours = {0xFF6DBE3C, 0xFF8A5A2E, 0xFF9C9C9C, 0xFF1E1E1E,
                                             0xFFFFFFFF};
    return colours[static_cast<std::size_t>(TileIndex(kind))];
}

void MapCanvas::Prepare(int cs) {
    if (cs == cs_) {
        return;
    }
    cs_ = cs;
    marks_.clear();
    counts_.clear();
    const Qt::TransformationMode mode =
        cs >= 20 ? Qt::FastTransformation : Qt::SmoothTransformation;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const QImage scaled = base_[i]
                                  .scaled(cs, cs, Qt::IgnoreAspectRatio, mode)
                                  .convertToFormat(QImage::Format_RGB32);
        auto& tile = tiles_[i];
        tile.resize(static_cast<std::size_t>(cs) * static_cast<std::size_t>(cs));
        for (int y = 0; y < cs; ++y) {
            std::memcpy(tile.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cs),
                        scaled.constScanLine(y), static_cast<std::size_t>(cs) * sizeof(QRgb));
        }
    }
}

void MapCanvas::Draw(QImage& out, QPoint origin, int cs, const Grid& grid, int columns, int rows,
                     bool gridLines) {
    Prepare(cs);
    columns = std::clamp(columns, 0, GridMax);
    rows = std::clamp(rows, 0, GridMax);
    const int w = out.width();
    const int h = out.height();
    const int mapW = columns * cs;
    const int mapH = rows * cs;
    // The part of `out` the map covers.
    const int x0 = std::clamp(-origin.x(), 0, w);
    const int x1 = std::clamp(mapW - origin.x(), 0, w);
    const int y0 = std::clamp(-origin.y(), 0, h);
    const int y1 = std::clamp(mapH - origin.y(), 0, h);
    const int c0 = x0 < x1 ? (origin.x() + x0) / cs : 0;
    const int c1 = x0 < x1 ? (origin.x() + x1 - 1) / cs + 1 : 0;
    const int r0 = y0 < y1 ? (origin.y() + y0) / cs : 0;
    const int r1 = y0 < y1 ? (origin.y() + y1 - 1) / cs + 1 : 0;
    int rowOfTiles = -1;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (y < y0 || y >= y1 || x0 >= x1) {
            std::fill(line, line + w, Background);
            continue;
        }
        const int my = origin.y() + y;
        const int ri = my / cs;
        const int oy = my % cs;
        if (ri != rowOfTiles) {
            rowOfTiles = ri;
            rowTiles_.clear();
            for (int ci = c0; ci < c1; ++ci) {
                rowTiles_.push_back(
                    tiles_[static_cast<std::size_t>(TileIndex(grid[ci + 1][ri + 1].kind))].data());
            }
        }
        std::fill(line, line + x0, Background);
        std::fill(line + x1, line + w, Background);
        const std::size_t rowStart = static_cast<std::size_t>(oy) * static_cast<std::size_t>(cs);
        int x = x0;
        int off = (origin.x() + x0) % cs;
        for (const QRgb* tile : rowTiles_) {
            const int n = std::min(cs - off, x1 - x);
            std::memcpy(line + x, tile + rowStart + off,
                        static_cast<std::size_t>(n) * sizeof(QRgb));
            x += n;
            off = 0;
        }
    }
    if (x0 < x1 && y0 < y1) {
        if (gridLines && cs >= 4) {
            DrawGridLines(out, origin, columns, rows);
        }
        DrawArmies(out, origin, grid, c0, c1, r0, r1);
    }
}

void MapCanvas::DrawGridLines(QImage& out, QPoint origin, int columns, int rows) {
    QPainter p(&out);
    p.setPen(QColor(0, 0, 0, 70));
    const int mapW = columns * cs_;
    const int mapH = rows * cs_;
    const int first = std::max(1, origin.x() / cs_);
    const int last = std::min(columns, (origin.x() + out.width()) / cs_ + 1);
    for (int c = first; c <= last; ++c) {
        const int x = c * cs_ - 1 - origin.x();
        p.drawLine(x, -origin.y(), x, mapH - 1 - origin.y());
    }
    const int firstRow = std::max(1, origin.y() / cs_);
    const int lastRow = std::min(rows, (origin.y() + out.height()) / cs_ + 1);
    for (int r = firstRow; r <= lastRow; ++r) {
        const int y = r * cs_ - 1 - origin.y();
        p.drawLine(-origin.x(), y, mapW - 1 - origin.x(), y);
    }
}

void MapCanvas::DrawArmies(QImage& out, QPoint origin, const Grid& grid, int c0, int c1, int r0,
                           int r1) {
    QPainter p;
    for (int ri = r0; ri < r1; ++ri) {
        for (int ci = c0; ci < c1; ++ci) {
            const MapCell& cell = grid[ci + 1][ri + 1];
            if (!HasArmy(cell)) {
                continue;
            }
            if (!p.isActive()) {
                p.begin(&out);
            }
            const QPoint at(ci * cs_ - origin.x(), ri * cs_ - origin.y());
            p.drawImage(at, Mark(cell));
            if (cs_ >= CountFrom) {
                const QImage& label = CountLabel(cell.unitCount);
                p.drawImage(at + QPoint((cs_ - label.width()) / 2, cs_ - label.height() - 1),
                            label);
            }
        }
    }
}

const QImage& MapCanvas::Mark(const MapCell& cell) {
    const QColor colour = colours_.Of(cell.unitName.view());
    const QString letter = ArmyColours::Letter(cell.unitName.view());
    const QString key = colour.name() + letter;
    auto it = marks_.find(key);
    if (it != marks_.end()) {
        return *it;
    }
    QImage mark(cs_, cs_, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing, cs_ >= 8);
    if (cs_ < 6) {
        p.fillRect(mark.rect(), colour);
    } else {
        // A disc, in the upper part of the cell when the count shows below.
        const double d = cs_ >= CountFrom ? cs_ * 0.6 : cs_ * 0.8;
        const QRectF disc((cs_ - d) / 2, cs_ >= CountFrom ? cs_ * 0.06 : (cs_ - d) / 2, d, d);
        p.setPen(QPen(QColor(0, 0, 0, 160), cs_ >= 16 ? 1.5 : 1.0));
        p.setBrush(colour);
        p.drawEllipse(disc);
        if (cs_ >= 10) {
            QFont font;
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
    int px = std::max(7, cs_ * 3 / 10);
    font.setPixelSize(px);
    // As large as fits the cell's width.
    while (px > 6 && QFontMetrics(font).horizontalAdvance(text) > cs_ - 2) {
        font.setPixelSize(--px);
    }
    const QFontMetrics fm(font);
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
