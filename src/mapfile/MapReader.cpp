// Opening a map: the pairs of the tag scanner, applied in file order.
#include "mapfile/MapReader.h"

namespace kv {

void ApplyMapBytes(std::string_view bytes, Grid& grid, MapFields& fields) {
    ClearMap(grid);
    fields.description.clear();
    MapApplier applier(grid, fields);
    TagScanner scanner(bytes);
    for (Piece pair; scanner.NextPair(pair);) {
        applier.Apply(pair.tag, pair.value);
    }
}

} // namespace kv
