/*
 * Holds the editor's shared state and two resets: ClearMap blanks the playable cells of a grid,
 * while ResetEditorState restores all the globals to their startup values.
 */
#include "model/MapModel.h"

#include <algorithm>
#include <cstring>

namespace kv {

Grid MapGrid = {};
std::uint16_t CellSize = DefaultCellSize;
std::uint8_t CurrentTool = DefaultTool;
bool MouseHeld = false;
std::string CurrentFileName(DefaultFileName);

void UnitName::assign(std::string_view text) {
    // Limited before narrowing to a byte: 256 characters give 10, not 0.
    len_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    // An empty view may carry a null pointer, which memcpy must never get.
    if (len_ != 0) {
        std::memcpy(chars_, text.data(), len_);
    }
}

void ClearMap(Grid& grid) {
    for (int x = 1; x <= GridMax; ++x) {
        for (int y = 1; y <= GridMax; ++y) {
            MapCell& c = grid[x][y];
            c.kind = KindNorm;
            // Only the length becomes 0; old characters remain, so comparisons must go through
            // view().
            c.unitName.assign({});
            c.unitCount = 0;
        }
    }
}

void ResetEditorState() {
    for (auto& column : MapGrid) {
        for (auto& cell : column) {
            cell = MapCell{};
        }
    }
    CellSize = DefaultCellSize;
    CurrentTool = DefaultTool;
    MouseHeld = false;
    CurrentFileName = std::string(DefaultFileName);
}

} // namespace kv
