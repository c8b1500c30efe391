#include "Painting.h"

#include "Vypocet.h"
#include "model/EditHistory.h"
#include "model/GridLine.h"

namespace kv {

namespace {

// A tool with its texts converted and its tiles chosen once, for any number
// of cells.
struct PreparedTool {
    std::uint8_t tool = 0;
    UnitName armyName;
    std::optional<std::int32_t> armyCount;      // none: the text is no integer
    std::optional<TileChoice> terrain[2];       // the terrain tool's tile without, with an army
    std::optional<TileChoice> army[KindSk + 1]; // the army tool's tile by the cell's kind
};

PreparedTool PrepareTool(std::uint8_t tool, const PaintFields& fields) {
    PreparedTool t;
    t.tool = tool;
    t.armyName = fields.armyName;
    std::int32_t count = 0;
    if (TryStrToInt(fields.armyCount, count)) {
        t.armyCount = count;
    }
    t.terrain[0] = ChooseTile(tool, 0);
    t.terrain[1] = ChooseTile(tool, 1);
    for (std::uint8_t kind = 0; kind <= KindSk; ++kind) {
        t.army[kind] = ChooseArmyTile(kind);
    }
    return t;
}

// The tool's rules for a cell found to be on the map while the button is
// held; the tile to draw it with, if any. A pointer into the prepared tool:
// a tile built on the stack for each of many cells costs more than the rest.
inline const TileChoice* ApplyTool(MapCell& cell, const PreparedTool& t) {
    if (t.tool >= 1 && t.tool <= 4) {
        cell.kind = t.tool;
        const auto& tile = t.terrain[cell.unitCount != 0 ? 1 : 0];
        return tile ? &*tile : nullptr;
    }
    if (t.tool != 5 || cell.kind == KindZed) {
        return nullptr;
    }
    cell.unitName = t.armyName;
    if (!t.armyCount) {
        return nullptr; // the name stays, the count keeps its old value
    }
    cell.setCount(*t.armyCount);
    if (cell.kind <= KindSk && t.army[cell.kind]) {
        return &*t.army[cell.kind];
    }
    return nullptr;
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
    const PreparedTool prepared = PrepareTool(tool, fields);
    if (const TileChoice* tile = ApplyTool(grid[x][y], prepared)) {
        return CellToDraw{x, y, *tile};
    }
    return std::nullopt;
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
    const PreparedTool prepared = PrepareTool(tool, fields);
    drawn.reserve(cells.size());
    if (touched != nullptr) {
        touched->reserve(touched->size() + cells.size());
    }
    if (tool >= 1 && tool <= 4) {
        // A terrain tool: the kind and the two tiles are the same for every
        // cell, and only the terrain changes, so the history needs no copy
        // of a cell. One loop without the other tools' branches.
        if (history != nullptr) {
            history->ReserveCells(cells.size(), false);
        }
        const TileChoice* tiles[2] = {prepared.terrain[0] ? &*prepared.terrain[0] : nullptr,
                                      prepared.terrain[1] ? &*prepared.terrain[1] : nullptr};
        for (const CellPos p : cells) {
            if (p.x < 1 || p.x > columns || p.y < 1 || p.y > rows) {
                continue;
            }
            MapCell& cell = grid[p.x][p.y];
            const std::uint8_t before = cell.kind;
            cell.kind = tool;
            if (const TileChoice* tile = tiles[cell.unitCount != 0 ? 1 : 0]) {
                drawn.push_back(CellToDraw{p.x, p.y, *tile});
            }
            if (history != nullptr) {
                history->RecordKind(p.x, p.y, before, tool);
            }
            if (touched != nullptr) {
                touched->push_back(p);
            }
        }
        return drawn;
    }
    for (const CellPos p : cells) {
        if (p.x < 1 || p.x > columns || p.y < 1 || p.y > rows) {
            continue;
        }
        MapCell& cell = grid[p.x][p.y];
        if (history != nullptr) {
            const MapCell before = cell;
            if (const TileChoice* tile = ApplyTool(cell, prepared)) {
                drawn.push_back(CellToDraw{p.x, p.y, *tile});
            }
            history->RecordCell(p.x, p.y, before, cell);
        } else if (const TileChoice* tile = ApplyTool(cell, prepared)) {
            drawn.push_back(CellToDraw{p.x, p.y, *tile});
        }
        if (touched != nullptr) {
            touched->push_back(p);
        }
    }
    return drawn;
}

} // namespace kv
