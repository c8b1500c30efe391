// The map window's drawing: any part of the map at any cell size, straight
// from the model, into an image the size of what is shown. Terrain pictures
// are scaled once per cell size (nearest pixel from 20 pixels up, smooth
// below) and copied row by row; armies are marks in their species' colour
// with the name's first letter and, from 16-pixel cells up, the count. A cell
// is composed once per cell size (terrain, grid lines, mark, count) and then
// copied like terrain, so that a repaint costs about a copy of its pixels.
#pragma once

#include "model/MapModel.h"
#include "workspace/ArmyMarks.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <unordered_map>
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
    // What decides a cell's pixels besides the cell size.
    struct Look {
        std::array<char, UnitName::Capacity> name{};
        std::uint8_t nameLength = 0;
        std::uint8_t tile = 0;
        bool grid = false;
        std::uint16_t count = 0; // 0 while the count does not show
        bool operator==(const Look&) const = default;
    };
    struct LookHash {
        std::size_t operator()(const Look& look) const;
    };
    // A count label drawn over the whole image, as it reaches out of its cell.
    struct Overhang {
        QPoint at;
        std::uint16_t count;
    };

    void Prepare(int cs);
    void ForgetArmyCells();
    // The pixels of the cell (ci + 1, ri + 1), which holds an army; `at` is
    // where it lies in the image drawn.
    const QRgb* ArmyCell(const MapCell& cell, int ci, int ri, int tile, bool grid, QPoint at);
    const QImage& Mark(const MapCell& cell);
    const QImage& CountLabel(std::uint16_t count);
    QPoint LabelPlace(const QImage& label) const;

    ArmyColours& colours_;
    int cs_ = 0;
    // The terrain pictures as a 20-pixel cell shows them (kinds 1..4, then
    // white), and scaled to cs_, each row-contiguous; without and with the
    // cell's grid lines (its right and bottom edge darkened).
    std::array<QImage, 5> base_;
    std::array<std::vector<QRgb>, 5> tiles_;
    std::array<std::vector<QRgb>, 5> gridTiles_;
    // Cells with an army, composed at cs_, row-contiguous; `overhang` when
    // the count is drawn over the image instead.
    struct Composed {
        std::vector<QRgb> pixels;
        bool overhang = false;
    };
    std::unordered_map<Look, Composed, LookHash> armyCells_;
    // What each cell (by row, then column) last was, to skip the lookup.
    struct Memo {
        Look look;
        const Composed* composed = nullptr;
    };
    std::vector<Memo> memo_;
    std::size_t armyCellBytes_ = 0;
    QHash<QString, QImage> marks_;        // by colour and letter, at cs_
    QHash<std::uint16_t, QImage> counts_; // at cs_
    std::vector<const QRgb*> rowTiles_;   // the pixels of one map row's visible cells
    std::vector<QRgb> background_;        // a row of Background
    std::vector<Overhang> overhangs_;
};

} // namespace kv
