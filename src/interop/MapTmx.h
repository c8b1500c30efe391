// A map as a Tiled map (TMX): one orthogonal tile layer of the four terrains,
// the armies as point objects in an object layer named "armies", and the
// property texts and the description as map properties. A map taken to TMX
// and back is saved to the very same file; a TMX that Tiled has edited comes
// back through the same reader, and whatever it holds that a map cannot is
// refused rather than cut.
#pragma once

#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvmap {

// A map that has no TMX form, or a TMX that is no map. The message is
// Windows-1250, like every map text.
class MapTmxError : public kv::UserError {
public:
    using kv::UserError::UserError;
};

// The tileset's image, written beside every exported map.
inline constexpr const char* TilesetImageName = "kavrel-terrain.png";
inline constexpr int TileSide = 20;

// The PNG file of the tileset's image (TerrainTileset), made when the program
// was built: writing it needs no drawing.
std::string_view TilesetPng();

// Throws MapTmxError for a size text that is not a whole number from 1 to 100
// written plainly (a Tiled map's size is a number, so "$0A" or " 7" could not
// come back as they were) and for a cell of a kind outside the four terrains.
void CheckTmxForm(const kv::MapFields& fields, const kv::Grid& grid);

// Takes an exported text a piece at a time, in order.
using TextSink = std::function<void(std::string_view piece)>;

// The TMX text (UTF-8), given to `out` in pieces of some kilobytes;
// CheckTmxForm's refusal comes before any.
void WriteMapTmx(const kv::MapFields& fields, const kv::Grid& grid, const TextSink& out);

// The same text whole.
std::string MapToTmx(const kv::MapFields& fields, const kv::Grid& grid);

// Reads a file a tileset of the map names (an external .tsx), by the name the
// map gives; throws kv::KvError when it cannot.
using ReadBeside = std::function<std::string(const std::string& name)>;

// What an import read past and the map does not keep: layers ignored and
// their objects, properties no map has. The first 100 are kept as lines
// (Windows-1250), the rest counted, so that a hostile file costs no more.
struct ImportWarnings {
    static constexpr std::size_t MaxLines = 100;
    std::vector<std::string> lines;
    std::size_t more = 0;

    void Add(std::string line) {
        if (lines.size() < MaxLines) {
            lines.push_back(std::move(line));
        } else {
            ++more;
        }
    }
    std::size_t size() const { return lines.size() + more; }
};

// Reads a TMX into `fields` and `grid` (cleared first, as the editor does
// before it opens a map). Throws MapTmxError; what it reads past goes to
// `warnings` when given.
void MapFromTmx(std::string_view tmx, const ReadBeside& readBeside, kv::MapFields& fields,
                kv::Grid& grid, ImportWarnings* warnings = nullptr);

} // namespace kvmap
