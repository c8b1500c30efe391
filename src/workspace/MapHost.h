// What the workspace asks of the main window, which owns the map's fields,
// its painting and its history: a stroke in the map window is painted by the
// same code, with the same fields and into the same history, as one in the
// main window.
#pragma once

#include "Painting.h"
#include "Vypocet.h"
#include "model/Regions.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

struct MapHost {
    // The map's size as its size fields give it; nothing while they give none.
    std::function<std::optional<MapSize>()> size;
    // A press starts a stroke.
    std::function<void()> beginStroke;
    // One pointer report of a stroke, in pixels of a map drawn at cell size
    // `cs` with cell (1, 1) at pixel (0, 0); the press reports from == to.
    std::function<void(PointerPixel from, PointerPixel to, std::uint16_t cs)> paint;
    // The button is up, or its release will not come: the stroke is one step.
    std::function<void()> endStroke;
    // The pointer is over cell (ci + 1, ri + 1): the status bar shows it.
    std::function<void(int ci, int ri)> showCell;
    // Puts a species and a count into the painting fields as typing would.
    std::function<void(const QString& species, const QString& count)> useArmy;
    // The map's name as the main window's caption shows it, "[*]" marking
    // where a changed map's marker goes.
    std::function<QString()> captionName;

    // The painting tool (1..5) and the species field's text, for a preview.
    std::function<std::uint8_t()> tool;
    std::function<QString()> species;
    // A shape or a fill: these cells painted with the current tool and fields
    // as a stroke paints them, one step of the history.
    std::function<void(const std::vector<CellPos>& cells)> paintCells;
    // A region edit: `change` edits the grid, recording each change in the
    // history it is given; it is one step. `areas` hold every cell it may
    // change, to be drawn again.
    using Change = std::function<void(Grid& grid, EditHistory* history)>;
    std::function<void(const Change& change, const std::vector<CellRect>& areas)> edit;
    // Takes a terrain (1..4) as a click on its tool's picture would.
    std::function<void(std::uint8_t kind)> pickTerrain;
    // The map to `to` cells with the anchor's sides staying put, and the size
    // fields changed as typing would, all one step.
    std::function<void(const MapArea& to, Anchor anchor, bool moveWall)> resize;
};

} // namespace kv
