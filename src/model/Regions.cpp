#include "model/Regions.h"

#include "model/EditHistory.h"
#include "model/GridLine.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kv {

namespace {

using I64 = std::int64_t;

// A caller's area held to the grid, so that no edit can reach past it.
MapArea Held(const MapArea& area) {
    return {std::clamp(area.columns, 0, GridMax), std::clamp(area.rows, 0, GridMax)};
}

int ToInt(I64 v) {
    return static_cast<int>(
        std::clamp<I64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The cells from (left, top) to (right, bottom) within the (held) area; in 64
// bits, so that no rectangle far off the map overflows.
CellRect ClipSpan(I64 left, I64 top, I64 right, I64 bottom, const MapArea& area) {
    const I64 l = std::max<I64>(left, 1);
    const I64 t = std::max<I64>(top, 1);
    const I64 r = std::min<I64>(right, area.columns);
    const I64 b = std::min<I64>(bottom, area.rows);
    if (l > r || t > b) {
        return {};
    }
    return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l + 1),
            static_cast<int>(b - t + 1)};
}

const MapCell Cleared{KindNorm, {}, 0};
const MapCell BareWall{KindZed, {}, 0};

bool HasArmy(const MapCell& cell) {
    return !cell.unitName.empty() || cell.unitCount != 0;
}

// The cell as a block carries it: a wall without an army.
MapCell Carried(MapCell cell) {
    if (cell.kind == KindZed) {
        cell.unitName = UnitName{};
        cell.unitCount = 0;
    }
    return cell;
}

// Sets a cell, recording it (the history keeps only what changed).
void Set(Grid& grid, int x, int y, const MapCell& value, EditHistory* history) {
    MapCell& cell = grid[x][y];
    if (history != nullptr) {
        history->RecordCell(x, y, cell, value);
    }
    cell = value;
}

// An edit is one step of its own: a stroke still open is closed before it
// and the edit's changes after it (both nothing within a group).
void CloseStep(EditHistory* history) {
    if (history != nullptr) {
        history->EndStroke();
    }
}

void ClearCells(Grid& grid, const CellRect& clip, EditHistory* history) {
    for (int x = clip.left; x <= clip.right(); ++x) {
        for (int y = clip.top; y <= clip.bottom(); ++y) {
            Set(grid, x, y, Cleared, history);
        }
    }
}

// Pastes the cells of the region landing on the (held) area, at given in 64
// bits.
void PasteCells(Grid& grid, const Region& region, I64 atX, I64 atY, const MapArea& area,
                EditHistory* history) {
    if (region.width <= 0 || region.height <= 0 ||
        region.cells.size() < static_cast<std::size_t>(region.width) * region.height) {
        return;
    }
    const I64 firstCol = std::max<I64>(0, 1 - atX);
    const I64 lastCol = std::min<I64>(region.width - 1, area.columns - atX);
    const I64 firstRow = std::max<I64>(0, 1 - atY);
    const I64 lastRow = std::min<I64>(region.height - 1, area.rows - atY);
    for (I64 row = firstRow; row <= lastRow; ++row) {
        for (I64 col = firstCol; col <= lastCol; ++col) {
            const MapCell& from = region.at(static_cast<int>(col), static_cast<int>(row));
            const int x = static_cast<int>(atX + col);
            const int y = static_cast<int>(atY + row);
            // Copied cell to cell, no temporary on the way: a 14-byte cell
            // through the stack costs more than all the rest.
            if (from.kind == KindZed && HasArmy(from)) {
                Set(grid, x, y, Carried(from), history);
                continue;
            }
            MapCell& cell = grid[x][y];
            if (history != nullptr) {
                history->RecordCell(x, y, cell, from);
            }
            cell = from;
        }
    }
}

} // namespace

CellRect RectBetween(CellPos a, CellPos b) {
    const I64 width = std::llabs(static_cast<I64>(a.x) - b.x) + 1;
    const I64 height = std::llabs(static_cast<I64>(a.y) - b.y) + 1;
    return {std::min(a.x, b.x), std::min(a.y, b.y), ToInt(width), ToInt(height)};
}

CellRect ClipToMap(const CellRect& r, const MapArea& area) {
    if (r.empty()) {
        return {};
    }
    return ClipSpan(r.left, r.top, static_cast<I64>(r.left) + r.width - 1,
                    static_cast<I64>(r.top) + r.height - 1, Held(area));
}

// Within 22.5 degrees of an axis, the line is along it: the shorter leg is
// below (sqrt 2 - 1) times the longer, tested exactly as (short + long)^2 <
// 2 long^2 (never equal, sqrt 2 being irrational, but for no move at all).
// Otherwise the end is the cell of the diagonal nearest the pointer: the
// diagonal's point closest to it lies (|dx| + |dy|) / 2 along each axis,
// and a half goes to the longer leg, so the end reaches as far as the
// pointer's farther coordinate only when both legs are about equal.
CellPos SnapLineEnd(CellPos from, CellPos to) {
    const I64 dx = static_cast<I64>(to.x) - from.x;
    const I64 dy = static_cast<I64>(to.y) - from.y;
    I64 ax = std::llabs(dx);
    I64 ay = std::llabs(dy);
    const I64 diagonal = (ax + ay + 1) / 2;
    // Legs beyond 2^30 lose their low bits for the test alone, so that the
    // squares stay within 64 bits.
    while (ax > (I64{1} << 30) || ay > (I64{1} << 30)) {
        ax >>= 1;
        ay >>= 1;
    }
    const auto square = [](I64 v) { return v * v; };
    if (square(ax + ay) < 2 * square(ax)) {
        return {to.x, from.y};
    }
    if (square(ax + ay) < 2 * square(ay)) {
        return {from.x, to.y};
    }
    return {ToInt(from.x + (dx < 0 ? -diagonal : diagonal)),
            ToInt(from.y + (dy < 0 ? -diagonal : diagonal))};
}

std::vector<CellPos> LineCells(CellPos from, CellPos to, const MapArea& area) {
    const MapArea held = Held(area);
    std::vector<CellPos> cells;
    // A line whose bounding box misses the map has no cell on it.
    if (std::max(from.x, to.x) < 1 || std::min(from.x, to.x) > held.columns ||
        std::max(from.y, to.y) < 1 || std::min(from.y, to.y) > held.rows) {
        return cells;
    }
    // Each cell one pixel: the segment runs between the cells' centres.
    WalkSegment(from.x, from.y, to.x, to.y, 1, [&](int x, int y) {
        if (held.Contains({x, y})) {
            cells.push_back({x, y});
        }
    });
    return cells;
}

std::vector<CellPos> RectCells(CellPos a, CellPos b, bool outline, const MapArea& area) {
    std::vector<CellPos> cells;
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // Only the part on the map is walked, however far the rectangle reaches.
    const CellRect clip = ClipSpan(left, top, right, bottom, Held(area));
    if (clip.empty()) {
        return cells;
    }
    cells.reserve(outline ? 2 * static_cast<std::size_t>(clip.width + clip.height)
                          : static_cast<std::size_t>(clip.width) * clip.height);
    for (int y = clip.top; y <= clip.bottom(); ++y) {
        if (!outline || y == top || y == bottom) {
            for (int x = clip.left; x <= clip.right(); ++x) {
                cells.push_back({x, y});
            }
            continue;
        }
        if (clip.left == left) {
            cells.push_back({left, y});
        }
        if (clip.right() == right && right != left) {
            cells.push_back({right, y});
        }
    }
    return cells;
}

// Runs of a column at a time (the grid's cells of a column lie together),
// with an explicit stack of seeds and a mask of the cells still open: each
// cell is looked at a few times at most, and no recursion however large the region.
std::vector<CellPos> FloodCells(const Grid& grid, CellPos start, const MapArea& area) {
    const MapArea held = Held(area);
    std::vector<CellPos> cells;
    if (!held.Contains(start)) {
        return cells;
    }
    const std::uint8_t kind = grid[start.x][start.y].kind;
    // open[x][y]: a cell of the fill's kind not taken yet. One byte a cell,
    // made in one pass over the grid, so that the flood reads bytes, not
    // 14-byte cells; the border around the map (column 0 and columns + 1,
    // row 0 and rows + 1) stays closed, so that no run needs a bound check.
    // Nothing beyond the border is ever read, so nothing there is set.
    const int lastColumn = held.columns + 1;
    const int lastRow = held.rows + 1;
    std::uint8_t open[GridExtent + 1][GridExtent + 1];
    std::fill_n(open[0], lastRow + 1, std::uint8_t{0});
    std::fill_n(open[lastColumn], lastRow + 1, std::uint8_t{0});
    for (int x = 1; x <= held.columns; ++x) {
        const MapCell* column = grid[x];
        std::uint8_t* mask = open[x];
        mask[0] = 0;
        mask[lastRow] = 0;
        for (int y = 1; y <= held.rows; ++y) {
            mask[y] = column[y].kind == kind ? 1 : 0;
        }
    }
    cells.reserve(static_cast<std::size_t>(held.columns) * held.rows);
    std::vector<CellPos> seeds{start};
    while (!seeds.empty()) {
        const CellPos seed = seeds.back();
        seeds.pop_back();
        const int x = seed.x;
        std::uint8_t* mask = open[x];
        if (mask[seed.y] == 0) {
            continue; // taken since it was seeded
        }
        // The run through the seed: no cell of it can be taken yet, since a
        // run taken before would have reached the seed.
        int top = seed.y;
        int bottom = seed.y;
        while (mask[top - 1] != 0) {
            --top;
        }
        while (mask[bottom + 1] != 0) {
            ++bottom;
        }
        for (int y = top; y <= bottom; ++y) {
            mask[y] = 0;
            cells.push_back({x, y});
        }
        // One seed for each run of the neighbouring columns beside this one.
        for (const int next : {x - 1, x + 1}) {
            const std::uint8_t* side = open[next];
            std::uint8_t inRun = 0;
            for (int y = top; y <= bottom; ++y) {
                const std::uint8_t same = side[y];
                if (same > inRun) {
                    seeds.push_back({next, y});
                }
                inRun = same;
            }
        }
    }
    return cells;
}

Region CopyRegion(const Grid& grid, const CellRect& r, const MapArea& area) {
    const CellRect clip = ClipToMap(r, area);
    Region region;
    if (clip.empty()) {
        return region;
    }
    region.width = clip.width;
    region.height = clip.height;
    region.cells.resize(static_cast<std::size_t>(clip.width) * clip.height);
    for (int row = 0; row < clip.height; ++row) {
        for (int col = 0; col < clip.width; ++col) {
            region.at(col, row) = Carried(grid[clip.left + col][clip.top + row]);
        }
    }
    return region;
}

void ClearRegion(Grid& grid, const CellRect& r, const MapArea& area, EditHistory* history) {
    CloseStep(history);
    ClearCells(grid, ClipToMap(r, area), history);
    CloseStep(history);
}

void PasteRegion(Grid& grid, const Region& region, CellPos at, const MapArea& area,
                 EditHistory* history) {
    CloseStep(history);
    PasteCells(grid, region, at.x, at.y, Held(area), history);
    CloseStep(history);
}

CellRect MoveRegion(Grid& grid, const CellRect& r, int dx, int dy, const MapArea& area,
                    EditHistory* history) {
    const MapArea held = Held(area);
    const CellRect source = ClipToMap(r, held);
    // No move at all is no edit (clearing first would lose the armies
    // under walls for nothing).
    if (source.empty() || (dx == 0 && dy == 0)) {
        return source;
    }
    const Region block = CopyRegion(grid, source, held);
    const I64 left = static_cast<I64>(source.left) + dx;
    const I64 top = static_cast<I64>(source.top) + dy;
    CloseStep(history);
    ClearCells(grid, source, history);
    PasteCells(grid, block, left, top, held, history);
    CloseStep(history);
    return ClipSpan(left, top, left + source.width - 1, top + source.height - 1, held);
}

bool RemoveArmy(Grid& grid, CellPos p, const MapArea& area, EditHistory* history) {
    if (!Held(area).Contains(p) || !HasArmy(grid[p.x][p.y])) {
        return false;
    }
    MapCell bare = grid[p.x][p.y];
    bare.unitName = UnitName{};
    bare.unitCount = 0;
    CloseStep(history);
    Set(grid, p.x, p.y, bare, history);
    CloseStep(history);
    return true;
}

CellPos ResizeShift(const MapArea& from, const MapArea& to, Anchor anchor) {
    const auto shift = [](int before, int after, int side) {
        const int grown = after - before;
        switch (std::clamp(side, 0, 2)) {
        case 0:
            return 0;
        case 1:
            return grown >= 0 ? grown / 2 : -((1 - grown) / 2); // the floor of half
        default:
            return grown;
        }
    };
    const MapArea f = Held(from);
    const MapArea t = Held(to);
    return {shift(f.columns, t.columns, anchor.column), shift(f.rows, t.rows, anchor.row)};
}

// Corners: every old wall line is cleared first, then every new side is
// walled, so a corner of the new map is wall when either side through it
// is, and no cleared line can break a new side. Only the part of an old line
// strictly inside the new map is cleared: its ends that land on the new
// map's border belong to the sides there and keep what they hold.
void ResizeMap(Grid& grid, const MapArea& from, const MapArea& to, Anchor anchor, bool moveWall,
               EditHistory* history) {
    const MapArea oldMap = Held(from);
    const MapArea newMap = Held(to);
    if (oldMap.columns == 0 || oldMap.rows == 0 || newMap.columns == 0 || newMap.rows == 0) {
        return; // no map to move, or none to move it to
    }
    const CellPos shift = ResizeShift(oldMap, newMap, anchor);

    // The sides of the old map, each a line from (x, y) by (stepX, stepY).
    struct Side {
        int x, y, stepX, stepY, length;
    };
    const Side oldSides[4] = {{1, 1, 0, 1, oldMap.rows},
                              {oldMap.columns, 1, 0, 1, oldMap.rows},
                              {1, 1, 1, 0, oldMap.columns},
                              {1, oldMap.rows, 1, 0, oldMap.columns}};
    const Side newSides[4] = {{1, 1, 0, 1, newMap.rows},
                              {newMap.columns, 1, 0, 1, newMap.rows},
                              {1, 1, 1, 0, newMap.columns},
                              {1, newMap.rows, 1, 0, newMap.columns}};
    bool walled[4] = {};
    bool anyWall = false;
    for (int s = 0; s < 4 && moveWall; ++s) {
        const Side& side = oldSides[s];
        walled[s] = true;
        for (int i = 0; i < side.length; ++i) {
            if (grid[side.x + i * side.stepX][side.y + i * side.stepY].kind != KindZed) {
                walled[s] = false;
                break;
            }
        }
        anyWall = anyWall || walled[s];
    }
    if (shift.x == 0 && shift.y == 0 && !anyWall) {
        return; // the north-west anchor: the size fields alone change
    }

    // The new grid, column by column, then set cell by cell where it differs.
    std::vector<MapCell> next(static_cast<std::size_t>(GridMax) * GridMax, Cleared);
    const auto at = [&next](int x, int y) -> MapCell& {
        return next[static_cast<std::size_t>(x - 1) * GridMax + static_cast<std::size_t>(y - 1)];
    };
    for (int x = std::max(1, 1 + shift.x); x <= std::min(GridMax, GridMax + shift.x); ++x) {
        for (int y = std::max(1, 1 + shift.y); y <= std::min(GridMax, GridMax + shift.y); ++y) {
            at(x, y) = grid[x - shift.x][y - shift.y];
        }
    }
    for (int s = 0; s < 4; ++s) {
        if (!walled[s]) {
            continue;
        }
        const Side& side = oldSides[s];
        for (int i = 0; i < side.length; ++i) {
            const int x = side.x + i * side.stepX + shift.x;
            const int y = side.y + i * side.stepY + shift.y;
            if (x > 1 && x < newMap.columns && y > 1 && y < newMap.rows) {
                at(x, y) = Cleared;
            }
        }
    }
    for (int s = 0; s < 4; ++s) {
        if (!walled[s]) {
            continue;
        }
        const Side& side = newSides[s];
        for (int i = 0; i < side.length; ++i) {
            at(side.x + i * side.stepX, side.y + i * side.stepY) = BareWall;
        }
    }

    CloseStep(history);
    for (int x = 1; x <= GridMax; ++x) {
        for (int y = 1; y <= GridMax; ++y) {
            Set(grid, x, y, at(x, y), history);
        }
    }
    CloseStep(history);
}

} // namespace kv
