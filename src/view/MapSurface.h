// The editor's map image: a white surface of a fixed size, held in memory only
// as far as anything has been drawn on it.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>

class QPainter;

namespace kv {

// Where cells 1..n at cell size cs end (exclusive), n held to the grid's 100:
// how far a drawing of the whole map reaches.
inline std::int64_t CellsReach(int n, std::uint16_t cs) {
    return n <= 0 ? 0 : std::int64_t{n < 100 ? n : 100} * cs + 1;
}

// Reads as a white width x height Format_RGB32 image. Only a top-left part is
// allocated: Reach grows it (never shrinks it) to cover what is about to be
// drawn, keeping what it held and filling the new part white. Pixels outside
// it have never been drawn, so they read white. A small map thus costs
// kilobytes, not the whole surface's 16 MB.
class MapSurface {
public:
    explicit MapSurface(QSize size);

    QSize size() const { return size_; }
    QRect rect() const { return {QPoint(0, 0), size_}; }

    // Makes the allocated part cover [0, right) x [0, bottom) within the
    // surface: call before drawing anything that reaches there. 64-bit, as
    // cell squares are.
    void Reach(std::int64_t right, std::int64_t bottom);

    // The allocated part (the surface's top-left corner), for a renderer to
    // draw on after Reach. Replaced, not resized, when it grows.
    QImage& held() { return held_; }
    const QImage& held() const { return held_; }

    // The surface's pixel at (x, y), inside it.
    QRgb Pixel(int x, int y) const;
    // A Format_RGB32 copy of `area` (within the surface).
    QImage Copy(const QRect& area) const;
    // Paints `area` (within the surface) at the same place in the painter.
    void Paint(QPainter& painter, const QRect& area) const;

private:
    QSize size_;
    QImage held_;
};

} // namespace kv
