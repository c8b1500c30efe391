#include "Painting.h"

#include "Vypocet.h"
#include "model/EditHistory.h"
#include "model/GridLine.h"

namespace kv {

namespace {

// What the army tool puts on a cell, its texts converted once for any number
// of cells.
struct ArmyFields {
    UnitName name;
    std::optional<std::int32_t> count; // none: the text is no integer
};

ArmyFields ConvertArmyFields(const PaintFields& fields) {
    ArmyFields army;
    army.name = fields.armyName;
    std::int32_t count = 0;
    if (TryStrToInt(fields.armyCount, count)) {
        army.count = count;
    }
    return army;
}

// The tool's rules for a cell found to be on the map while the button is held.
std::optional<CellToDraw> ApplyTool(MapCell& cell, int x, int y, std::uint8_t tool,
                                    const ArmyFields& army) {
    if (tool >= 1 && tool <= 4) {
        cell.kind = tool;
        if (const auto tile = ChooseTile(cell.kind, cell.unitCount)) {
            return CellToDraw{x, y, *tile};
        }
        return std::nullopt;
    }
    if (tool != 5 || cell.kind == KindZed) {
        return std::nullopt;
    }
    cell.unitName = army.name;
    if (!army.count) {
        return std::nullopt; // the name stays, the count keeps its old value
    }
    cell.setCount(*army.count);
    if (const auto tile = ChooseArmyTile(cell.kind)) {
        return CellToDraw{x, y, *tile};
    }
    return std::nullopt;
}

} // namespace

std::optional<CellToDraw> PaintCell(Grid& grid, int ci, int ri, std::uint8_t tool, bool mouseHeld,
                                    const PaintFields& fields) {
    const auto size = MapSizeFromTexts(fields.width, fields.height);
    if (!size) {
        return std::nullopt;
    }
    if (ci < 0 || static_cast<std::int64_t>(ci) + 1 > size->width) {
        return std::nullopt;
    }
    if (ri < 0 || static_cast<std::int64_t>(ri) + 1 > size->height) {
        return std::nullopt;
    }
    // From here on every failure is dropped without a message.
    if (!mouseHeld) {
        return std::nullopt;
    }
    if (ci + 1 > GridMax || ri + 1 > GridMax) {
        return std::nullopt;
    }
    const int x = ci + 1;
    const int y = ri + 1;
    return ApplyTool(grid[x][y], x, y, tool, ConvertArmyFields(fields));
}

std::optional<CellToDraw> PaintStrokeCell(Grid& grid, int ci, int ri, std::uint8_t tool,
                                          bool mouseHeld, const PaintFields& fields,
                                          EditHistory* history) {
    const bool onGrid = ci >= 0 && ci < GridMax && ri >= 0 && ri < GridMax;
    const MapCell before = onGrid ? grid[ci + 1][ri + 1] : MapCell{};
    const auto cell = PaintCell(grid, ci, ri, tool, mouseHeld, fields);
    if (history != nullptr && onGrid) {
        history->RecordCell(ci + 1, ri + 1, before, grid[ci + 1][ri + 1]);
    }
    return cell;
}

std::vector<CellToDraw> PaintLine(Grid& grid, PointerPixel from, PointerPixel to, std::uint16_t cs,
                                  std::uint8_t tool, bool mouseHeld, const PaintFields& fields,
                                  EditHistory* history, std::vector<CellPos>* touched) {
    const int firstCi = PointerIndex(from.x, cs);
    const int firstRi = PointerIndex(from.y, cs);
    const bool moved = firstCi != PointerIndex(to.x, cs) || firstRi != PointerIndex(to.y, cs);
    std::vector<CellToDraw> drawn;
    WalkSegment(from.x, from.y, to.x, to.y, cs, [&](int ci, int ri) {
        if (moved && ci == firstCi && ri == firstRi) {
            return;
        }
        if (const auto cell = PaintStrokeCell(grid, ci, ri, tool, mouseHeld, fields, history)) {
            drawn.push_back(*cell);
        }
        if (touched != nullptr && ci >= 0 && ci < GridMax && ri >= 0 && ri < GridMax) {
            touched->push_back({ci + 1, ri + 1});
        }
    });
    return drawn;
}

std::vector<CellToDraw> PaintCells(Grid& grid, const std::vector<CellPos>& cells, std::uint8_t tool,
                                   const PaintFields& fields, EditHistory* history,
                                   std::vector<CellPos>* touched) {
    std::vector<CellToDraw> drawn;
    const auto size = MapSizeFromTexts(fields.width, fields.height);
    if (!size) {
        return drawn;
    }
    const int columns = size->columns();
    const int rows = size->rows();
    const ArmyFields army = ConvertArmyFields(fields);
    drawn.reserve(cells.size());
    for (const CellPos p : cells) {
        if (p.x < 1 || p.x > columns || p.y < 1 || p.y > rows) {
            continue;
        }
        MapCell& cell = grid[p.x][p.y];
        const MapCell before = cell;
        if (const auto tile = ApplyTool(cell, p.x, p.y, tool, army)) {
            drawn.push_back(*tile);
        }
        if (history != nullptr) {
            history->RecordCell(p.x, p.y, before, cell);
        }
        if (touched != nullptr) {
            touched->push_back(p);
        }
    }
    return drawn;
}

} // namespace kv
