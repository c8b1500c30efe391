// The map as it was last opened or saved, to tell whether the one being
// edited differs from it.
#pragma once

#include "mapfile/MapFile.h"

#include <memory>

namespace kv {

// Whether two grids hold the same map: the kind and the army (its name's
// characters and its count) of every cell 1..100 x 1..100. Cells beyond the
// map's current size count too: widening the map shows them again.
bool SameCells(const Grid& a, const Grid& b);

// One state of the map as the user edits it: the property texts, the
// description and the grid. The window gives the description as the memo's
// paragraphs, as typed: laying them out into the displayed lines would cost
// more at every key, and tells no more.
class MapSnapshot {
public:
    MapSnapshot();
    ~MapSnapshot();
    MapSnapshot(const MapSnapshot&) = delete;
    MapSnapshot& operator=(const MapSnapshot&) = delete;

    // Keeps this state as the one to compare with.
    void Take(const MapFields& fields, const Grid& grid);
    // Keeps no state: every state differs, as a map read only in part
    // matches no file.
    void Forget();
    // Whether the given state differs from the one kept.
    bool Differs(const MapFields& fields, const Grid& grid) const;

private:
    struct Kept;
    std::unique_ptr<Kept> kept_; // null: nothing kept
};

} // namespace kv
