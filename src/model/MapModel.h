// The one map being edited and the editor-wide values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Terrain of a cell. Values outside 1..4 only come from map files.
enum CellKind : std::uint8_t { KindNorm = 1, KindBaz = 2, KindSk = 3, KindZed = 4 };

// A species name of at most 10 single-byte (Windows-1250) characters, stored
// with a length byte the way the map's cells always kept it.
class UnitName {
public:
    static constexpr std::size_t Capacity = 10;

    UnitName() = default;
    // Keeps the first 10 bytes of the text.
    void assign(std::string_view text);
    UnitName& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    std::string_view view() const { return {chars_, len_}; }
    std::string str() const { return std::string(view()); }
    bool empty() const { return len_ == 0; }
    std::size_t size() const { return len_; }
    // The same characters; the bytes beyond the length are no part of a name.
    bool operator==(const UnitName& other) const { return view() == other.view(); }

private:
    std::uint8_t len_ = 0;
    char chars_[Capacity] = {};
};

struct MapCell {
    std::uint8_t kind = 0; // CellKind
    UnitName unitName;
    std::uint16_t unitCount = 0;

    // The same terrain and army.
    bool operator==(const MapCell&) const = default;

    // The narrowing rules every writer of a cell follows.
    void setKind(std::int64_t value) { kind = static_cast<std::uint8_t>(value & 0xFF); }
    void setCount(std::int64_t value) { unitCount = static_cast<std::uint16_t>(value & 0xFFFF); }
};

constexpr int GridExtent = 101; // indices 0..100; cells are 1..100
constexpr int GridMax = 100;

// Indexed [x][y]: column first, row second. Row 0 and column 0 stay zero.
using Grid = MapCell[GridExtent][GridExtent];

extern Grid MapGrid;
extern std::uint16_t CellSize;
extern std::uint8_t CurrentTool;
extern bool MouseHeld;
extern std::string CurrentFileName;

inline constexpr std::uint16_t DefaultCellSize = 20;
inline constexpr std::uint8_t DefaultTool = 1;
inline constexpr std::string_view DefaultFileName = "bez nazvu";

// Sets every cell of 1..100 x 1..100 to norm without an army.
void ClearMap(Grid& grid);
inline void ClearMap() {
    ClearMap(MapGrid);
}

// Back to program start: grid all zero, editor values at their defaults.
void ResetEditorState();

// Cell id as written to a map file: w * (y - 1) + (x - 1).
inline std::int64_t CellIdFor(std::int64_t w, int x, int y) {
    return w * (y - 1) + (x - 1);
}

struct CellPos {
    int x;
    int y;
};
// Cell of a file id, in the unsigned 16-bit arithmetic map files were always
// read with. w must not be 0.
inline CellPos CellFromId(std::uint16_t id, std::uint16_t w) {
    return {id % w + 1, id / w + 1};
}

} // namespace kv
