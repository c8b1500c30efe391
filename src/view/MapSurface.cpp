#include "view/MapSurface.h"

#include "view/Renderer.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// The allocated part grows in steps of this many pixels, so that a stroke
// along the edge of what is held grows it a few times, not once per cell.
constexpr std::int64_t GrowStep = 256;

// The held extent that covers `needed` pixels: whole steps, never less than
// what is held, never more than the surface.
int Extent(std::int64_t needed, int held, int limit) {
    const std::int64_t rounded = (needed + GrowStep - 1) / GrowStep * GrowStep;
    return static_cast<int>(std::max<std::int64_t>(held, std::min<std::int64_t>(rounded, limit)));
}

// Copies the rows of `area` (within both images' common part) from one
// 32-bit image to the same place of another, shifted by `to`.
void CopyPixels(const QImage& from, const QRect& area, QImage& into, QPoint to) {
    const auto bytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(from.constScanLine(y)) + area.left();
        auto* dst = reinterpret_cast<QRgb*>(into.scanLine(y - to.y())) + (area.left() - to.x());
        std::memcpy(dst, src, bytes);
    }
}

} // namespace

MapSurface::MapSurface(QSize size) : size_(size.expandedTo(QSize(0, 0))) {}

void MapSurface::Reach(std::int64_t right, std::int64_t bottom) {
    if (right <= 0 || bottom <= 0) {
        return; // an empty drawing
    }
    const int width = Extent(right, held_.width(), size_.width());
    const int height = Extent(bottom, held_.height(), size_.height());
    if (width == 0 || height == 0 || (width == held_.width() && height == held_.height())) {
        return;
    }
    QImage grown = MakeSurface(width, height);
    if (grown.isNull()) {
        return; // out of memory: drawings stay clipped to what is held
    }
    if (!held_.isNull()) {
        CopyPixels(held_, held_.rect(), grown, QPoint(0, 0));
    }
    held_ = std::move(grown);
}

QRgb MapSurface::Pixel(int x, int y) const {
    return held_.rect().contains(x, y) ? held_.pixel(x, y) : BrushWhite;
}

QImage MapSurface::Copy(const QRect& area) const {
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(BrushWhite);
    const QRect part = area & held_.rect();
    if (!part.isEmpty()) {
        CopyPixels(held_, part, out, area.topLeft());
    }
    return out;
}

void MapSurface::Paint(QPainter& painter, const QRect& area) const {
    const QRect part = area & held_.rect();
    if (!part.isEmpty()) {
        painter.drawImage(part.topLeft(), held_, part);
    }
    // Never drawn on: the surface's white.
    for (const QRect& rest : QRegion(area).subtracted(QRegion(part))) {
        painter.fillRect(rest, QColor::fromRgb(BrushWhite));
    }
}

} // namespace kv
