// The map window's drawing: any part of the map at any cell size, straight
// from the model, into an image the size of what is shown. Terrain pictures
// are scaled once per cell size (nearest pixel from 20 pixels up, smooth
// below) and copied row by row; armies are marks in their species' colour
// with the name's first letter and, from 16-pixel cells up, the count.
#pragma once

#include "model/MapModel.h"
#include "workspace/ArmyMarks.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

namespace kv {

class MapCanvas {
public:
    // Beyond the map.
    static constexpr QRgb Background = 0xFF5A5A5A;
    // From this cell size up an army's count shows.
    static constexpr int CountFrom = 16;

    explicit MapCanvas(ArmyColours& colours);

    // Draws the map pixels [origin, origin + out.size()) of a map of
    // `columns` x `rows` cells (each at most 100) at cell size `cs`, cell
    // (1, 1) at map pixel (0, 0). `out` is Format_RGB32.
    void Draw(QImage& out, QPoint origin, int cs, const Grid& grid, int columns, int rows,
              bool gridLines);

    // A terrain's colour at a glance (white for a kind that has no picture).
    QRgb TerrainColour(std::uint8_t kind);
    ArmyColours& Colours() { return colours_; }

private:
    void Prepare(int cs);
    const QImage& Mark(const MapCell& cell);
    const QImage& CountLabel(std::uint16_t count);
    void DrawArmies(QImage& out, QPoint origin, const Grid& grid, int c0, int c1, int r0, int r1);
    void DrawGridLines(QImage& out, QPoint origin, int columns, int rows);

    ArmyColours& colours_;
    int cs_ = 0;
    // The terrain pictures as a 20-pixel cell shows them (kinds 1..4, then
    // white), and scaled to cs_, each row-contiguous.
    std::array<QImage, 5> base_;
    std::array<std::vector<QRgb>, 5> tiles_;
    QHash<QString, QImage> marks_;        // by colour and letter, at cs_
    QHash<std::uint16_t, QImage> counts_; // at cs_
    std::vector<const QRgb*> rowTiles_;   // the tiles of one map row's visible cells
};

} // namespace kv
