/*
 * Holds one heap copy of the map's fields and grid, made at the first Take and refilled by later
 * ones, and compares a given state against it.
 */
#include "mapfile/MapSnapshot.h"

#include <algorithm>

namespace kv {

bool SameCells(const Grid& a, const Grid& b) {
    for (int x = 1; x <= GridMax; ++x) {
        // Cells 1 to GridMax of column x form one range; index 0 is left out, although Take copies
        // it.
        if (!std::equal(&a[x][1], &a[x][GridMax] + 1, &b[x][1])) {
            return false;
        }
    }
    return true;
}

struct MapSnapshot::Kept {
    MapFields fields;
    Grid grid;
};

MapSnapshot::MapSnapshot() = default;
MapSnapshot::~MapSnapshot() = default;

void MapSnapshot::Take(const MapFields& fields, const Grid& grid) {
    if (!kept_) {
        kept_ = std::make_unique<Kept>();
    }
    kept_->fields = fields;
    std::copy_n(&grid[0][0], GridExtent * GridExtent, &kept_->grid[0][0]);
}

void MapSnapshot::Forget() {
    kept_.reset();
}

bool MapSnapshot::Differs(const MapFields& fields, const Grid& grid) const {
    return !kept_ || !(fields == kept_->fields) || !SameCells(grid, kept_->grid);
}

} // namespace kv
