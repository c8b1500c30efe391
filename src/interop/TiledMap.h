// What the two readers of Tiled's maps share, TMX and Tiled's JSON: each reads
// its document into this one picture of a map, and the rules of what a Kavrel
// map may be are applied to it once, here, whatever form it came in.
#pragma once

#include "interop/MapTmx.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvmap::tiled {

// Throws MapTmxError with the message as it stands.
[[noreturn]] void Refuse(const std::string& what);

// A refusal that names the place in the document first (a line, a key path).
using Fail = std::function<void(const std::string& what)>;

// A text from the document, quoted, escaped and cut short.
std::string Shown(const QString& text);

// A whole number written in decimal digits alone, within lo..hi.
std::optional<std::int64_t> Whole(QStringView text, std::int64_t lo, std::int64_t hi);

// Only the properties import uses are kept: a file may hold any number of
// others, and holding them would cost memory for nothing.
using Properties = std::map<QString, QString>;
using Wanted = std::initializer_list<const char*>;

// The map properties import reads; the size is the map's own.
inline constexpr Wanted MapPropertyNames = {"name", "speed", "limit",      "author",
                                            "min",  "max",   "description"};
inline constexpr Wanted ArmyPropertyNames = {"name", "count"};

bool IsWanted(Wanted wanted, const QString& name);

// Fails when the properties alone would make a larger file than any map's.
void CheckFileSize(const Properties& properties, const Fail& fail);

struct TilesetTiles {
    QString name;
    QString imageSource;
    std::map<int, QString> kinds; // tile id -> the kind property's text
};

// A map may name one tileset file many times; each is read and parsed once.
struct Tileset {
    std::uint32_t firstGid = 0;
    std::shared_ptr<const TilesetTiles> tiles;
};

// The tileset files read so far, by the name the map gives them; .tsx and
// .tsj alike, whichever form the map is in.
class ExternalTilesets {
public:
    explicit ExternalTilesets(const ReadBeside& readBeside) : readBeside_(readBeside) {}
    std::shared_ptr<const TilesetTiles> Read(const QString& source, const Fail& fail);

private:
    const ReadBeside& readBeside_;
    std::map<QString, std::shared_ptr<const TilesetTiles>> read_;
};

// Each reads one tileset file, refusing one that is none without a word of
// what it holds; in MapTmx.cpp and MapTiledJson.cpp.
void ReadTsx(const std::string& bytes, const QString& source, TilesetTiles& tiles);
void ReadTsj(const std::string& bytes, const QString& source, TilesetTiles& tiles);

// Tile data decompressed, never more than `expected` bytes plus one.
std::string Inflate(const std::string& data, const QString& compression, std::size_t expected,
                    const Fail& fail);

// Little-endian 4-byte global tile ids; fails unless whole ids.
std::vector<std::uint32_t> GidsOf(const std::string& raw, const Fail& fail);

struct Army {
    int objectId = 0;
    double x = 0;
    double y = 0;
    QString objectName; // Tiled's own name of the object
    Properties properties;
    QString firstIgnored; // a property not read, and how many there were
    std::size_t ignored = 0;
};

// The object layers as they come, one at a time: the armies are those of the
// layers named "armies" in any letter case; with none, those of the one layer
// that holds point objects. Every other layer becomes a warning. Holds at
// most one layer's worth of candidates beside the armies, and as many objects
// as the map has cells.
class ObjectLayers {
public:
    explicit ObjectLayers(std::size_t cells) : cells_(cells) {}

    void Begin(const QString& name);
    // An object of the layer begun last; `unlike` says why it is no army
    // (empty for a plain point), which the armies' layer refuses.
    void Object(Army army, const std::string& unlike, const Fail& fail);
    // A layer read past whole, such as an image layer.
    void Ignored(const std::string& what);

    // The armies; the layers read past, and the armies' properties no army
    // has, go to `warnings`.
    std::vector<Army> Finish(ImportWarnings& warnings);

private:
    struct Layer {
        QString name;
        std::size_t number = 0; // from 1, in the document's order
        std::size_t objects = 0;
        std::size_t points = 0;
    };
    // Ends the layer being read; only the first layers are kept for their
    // warnings, the rest counted.
    void Close();

    std::size_t cells_;
    bool named_ = false;   // a layer named "armies" was seen
    bool inNamed_ = false; // and is the one being read
    std::vector<Army> armies_;
    bool open_ = false;
    Layer current_;
    std::size_t layers_ = 0;
    std::vector<Layer> others_;
    std::size_t othersMore_ = 0;
    std::vector<std::string> ignored_;
    std::size_t ignoredMore_ = 0;
    std::size_t pointLayers_ = 0;
    std::optional<std::size_t> candidate_; // its number
    QString candidateName_;
    std::vector<Army> candidateArmies_;
    std::string candidateUnlike_;
};

// A map as either reader leaves it.
struct TiledMap {
    QString orientation;
    bool infinite = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t tileWidth = 0;
    std::int64_t tileHeight = 0;
};

// Refuses a map header no Kavrel map can have.
void CheckHeader(const TiledMap& map, const Fail& fail);

// The map made of what was read; throws MapTmxError.
void ApplyTiledMap(const TiledMap& map, const std::vector<std::uint32_t>& gids,
                   std::vector<Tileset> tilesets, Properties properties,
                   const std::vector<Army>& armies, kv::MapFields& fields, kv::Grid& grid);

} // namespace kvmap::tiled
