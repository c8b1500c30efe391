// Tiled's JSON form of a map, read into the same picture of a map the TMX
// reader fills (TiledMap.h), so that every rule of what a map may be is the
// TMX form's own.
#include "interop/MapTiledJson.h"

#include "interop/JsonValues.h"

#include "interop/TiledMap.h"
#include "mapfile/MapFile.h"
#include "model/Excerpt.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvmap {

namespace {

using namespace tiled;

// A 100 x 100 map of Tiled's takes some tens of thousands of values (its
// tiles, an army in every cell, tilesets of some hundred tiles); a document
// of more is refused before it is parsed, so that the parse stays bounded.
constexpr std::size_t MaxValues = 1000000;

// A pass over the text that holds nothing: counts the values outside strings
// (each comma or opening bracket starts one) and stops past MaxValues.
bool WithinValues(std::string_view json) {
    // Starts at one for the document's own value. "[1,2]" then adds the bracket and the comma, 3
    // in all: the array and its two numbers. An empty array or object is counted one too high, so
    // for well-formed JSON the tally errs on the high side.
    std::size_t values = 1;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // The character after a backslash is stepped over unread, so that an escaped quote
            // does not end the string and commas behind it are not taken for new values. A
            // backslash as the last byte simply ends the loop.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if ((c == ',' || c == '[' || c == '{') && ++values > MaxValues) {
            return false;
        }
    }
    return true;
}

// Groups are read recursively: a bound keeps a hostile file off the stack's end.
constexpr int MaxGroupDepth = 100;

using jsonvalues::TypeName;

// A property's value as the text TMX would hold: Tiled writes the same
// property there as a text.
QString ValueText(const QJsonValue& v) {
    if (v.isBool()) {
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound keeps the cast well inside 64 bits. A JSON 12 becomes "12", which Whole()
        // later takes as a count, while 2.5 goes on to the next line, keeps its fraction and is
        // refused by Whole().
        if (std::floor(d) == d && std::fabs(d) < 1e15) {
            return QString::number(static_cast<std::int64_t>(d));
        }
        // Seventeen significant digits tell any two doubles apart, so the text stands for the very
        // number that was parsed.
        return QString::number(d, 'g', 17);
    }
    // A null, an array or a missing value comes out as an empty text, and is then judged like any
    // other empty property.
    return v.toString();
}

// Reads the parsed document and checks types on the way. The getters take an object together with
// its path, such as "layers[2]", so that a refusal can name the place. The reader itself keeps
// just the document's name; what it reads goes into the caller's tilesets, object layers and ids.
class JsonReader {
public:
    // The name must not be empty and must end in a comma, as "the map," does: Fail() cuts the last
    // character off when there is no path to put after it.
    explicit JsonReader(std::string document) : document_(std::move(document)) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        // "the map, layers[2]: ..." or, for the whole, "the map: ...".
        Refuse((path.empty() ? document_.substr(0, document_.size() - 1) : document_ + " " + path) +
               ": " + what);
    }

    // Binds a path to Fail() for the helpers shared with the TMX form, which know nothing of JSON
    // paths. The path is copied but the reader is held by pointer, so the result must not outlive
    // the reader.
    tiled::Fail Failing(const std::string& path) const {
        return [this, path](const std::string& what) { Fail(path, what); };
    }

    QJsonObject Parse(std::string_view json) const {
        // Comes before fromJson, which builds the whole tree in memory: the text itself is small
        // beside the values it may expand to.
        if (!WithinValues(json)) {
            Fail("", "more than " + std::to_string(MaxValues) +
                         " values; a Tiled map of 100 x 100 holds far fewer");
        }
        QJsonParseError parse{};
        // fromRawData lends the bytes without copying them, so `json` must stay in place until the
        // parse has returned.
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &parse);
        if (parse.error != QJsonParseError::NoError) {
            // The byte offset takes the place of a path, since a document that does not parse has
            // no keys to name: "the map, at byte 12: not valid JSON: ...".
            Fail("at byte " + std::to_string(parse.offset),
                 "not valid JSON: " + parse.errorString().toStdString());
        }
        if (!doc.isObject()) {
            Fail("", std::string("a Tiled document is a JSON object, not ") +
                         (doc.isArray() ? "an array" : "a single value"));
        }
        return doc.object();
    }

    // Joins a path and a key: "layers[2]" and "data" give "layers[2].data", while at the top,
    // where the path is empty, the key stands alone without a leading dot.
    static std::string Key(const std::string& path, const char* key) {
        return path.empty() ? std::string(key) : path + "." + key;
    }

    std::int64_t Int(const QJsonObject& o, const std::string& path, const char* key,
                     std::int64_t lo, std::int64_t hi, std::int64_t absent) const {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing key gives `absent` as it is, without the range check. Callers use that to tell
        // a missing value from a given one: ReadTileset passes -1 for an id that must be 0 or
        // more. A key holding null is not missing and is refused below.
        if (v.isUndefined()) {
            return absent;
        }
        const double d = v.toDouble(std::nan(""));
        // The range is compared as doubles before the cast below, because casting a double that
        // does not fit the integer type is undefined. JSON has one number type, so a value counts
        // as whole when floor leaves it unchanged.
        if (!v.isDouble() || std::floor(d) != d || d < static_cast<double>(lo) ||
            d > static_cast<double>(hi)) {
            Fail(Key(path, key), std::string("a whole number from ") + std::to_string(lo) + " to " +
                                     std::to_string(hi) + " expected, not " +
                                     (v.isDouble() ? ValueText(v).toStdString() : TypeName(v)));
        }
        return static_cast<std::int64_t>(d);
    }

    double Real(const QJsonObject& o, const std::string& path, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            return 0;
        }
        if (!v.isDouble()) {
            Fail(Key(path, key), std::string("a number expected, not ") + TypeName(v));
        }
        return v.toDouble();
    }

    QString Text(const QJsonObject& o, const std::string& path, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing key passes and yields an empty text, so callers cannot tell it from an empty
        // string. Any other type, null included, is refused rather than read as empty.
        if (!v.isUndefined() && !v.isString()) {
            Fail(Key(path, key), std::string("a string expected, not ") + TypeName(v));
        }
        return v.toString();
    }

    QJsonArray Array(const QJsonObject& o, const std::string& path, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing array reads as an empty one, which lets the callers loop without a test: a map
        // without "tilesets" or an object without "properties" goes through with no entries.
        if (!v.isUndefined() && !v.isArray()) {
            Fail(Key(path, key), std::string("an array expected, not ") + TypeName(v));
        }
        return v.toArray();
    }

    QJsonObject Object(const QJsonValue& v, const std::string& path) const {
        if (!v.isObject()) {
            Fail(path, std::string("an object expected, not ") + TypeName(v));
        }
        return v.toObject();
    }

    // A "properties" array as name -> text for the `wanted` names; each
    // other one is handed to `other`, when given.
    Properties ReadProperties(const QJsonObject& o, const std::string& path, Wanted wanted,
                              const std::function<void(const QString&)>& other = nullptr) const {
        Properties properties;
        const std::string at = Key(path, "properties");
        const QJsonArray list = Array(o, path, "properties");
        for (qsizetype i = 0; i < list.size(); ++i) {
            const std::string here = at + "[" + std::to_string(i) + "]";
            const QJsonObject p = Object(list.at(i), here);
            const QString name = Text(p, here, "name");
            const QJsonValue value = p.value(QLatin1String("value"));
            // A class value is an object with members of its own and has no text form, so it is
            // handed to `other` even when its name is a wanted one.
            if (Text(p, here, "type") == QLatin1String("class") || value.isObject() ||
                !IsWanted(wanted, name)) {
                if (other) {
                    other(name);
                }
            } else {
                // When a name comes twice, the later value replaces the earlier one.
                properties[name] = ValueText(value);
            }
        }
        return properties;
    }

    void ReadTileset(const QJsonObject& o, const std::string& path, TilesetTiles& tiles) const {
        // A name the caller has set already is kept; the image and the kinds are filled in either
        // way.
        if (tiles.name.isEmpty()) {
            tiles.name = Text(o, path, "name");
        }
        tiles.imageSource = Text(o, path, "image");
        const QJsonArray list = Array(o, path, "tiles");
        for (qsizetype i = 0; i < list.size(); ++i) {
            const std::string here = Key(path, "tiles") + "[" + std::to_string(i) + "]";
            const QJsonObject tile = Object(list.at(i), here);
            const auto id = Int(tile, here, "id", 0, 0x0FFFFFFF, -1);
            // Ids start at 0, so a negative one can come only from the -1 passed above for a
            // missing key.
            if (id < 0) {
                Fail(here, "a tile without an id");
            }
            // No `other` is given: a tile may carry properties of any kind, and those besides
            // "kind" are passed over without a warning.
            const Properties p = ReadProperties(tile, here, {"kind"});
            if (const auto kind = p.find(QStringLiteral("kind")); kind != p.end()) {
                tiles.kinds[static_cast<int>(id)] = kind->second;
            }
        }
    }

    // Gives exactly `count` ids, row by row, or refuses. The flip bits are still in them, since
    // Kinds::Of drops them when it looks a tile up. ApplyTiledMap indexes the result without
    // checking, so the count must hold on both the array and the base64 path.
    std::vector<std::uint32_t> ReadData(const QJsonObject& layer, const std::string& path,
                                        std::size_t count) const {
        if (layer.contains(QLatin1String("chunks"))) {
            Fail(path, "the tile data comes in chunks, as in an infinite map");
        }
        const std::string at = Key(path, "data");
        const QJsonValue data = layer.value(QLatin1String("data"));
        const QString encoding = Text(layer, path, "encoding");
        std::vector<std::uint32_t> gids;
        if (data.isArray() && (encoding.isEmpty() || encoding == QLatin1String("csv"))) {
            const QJsonArray list = data.toArray();
            // The parsed array knows its size, so a wrong count is refused before any id is
            // copied.
            if (static_cast<std::size_t>(list.size()) != count) {
                Fail(at, "the layer has " + std::to_string(count) + " tiles, but its data holds " +
                             std::to_string(list.size()));
            }
            gids.reserve(count);
            for (qsizetype i = 0; i < list.size(); ++i) {
                const double d = list.at(i).toDouble(-1);
                // Ids go up to 32 bits because of the flip bits: 2147483651 is 0x80000003, tile 3
                // flipped. A double holds such a number exactly. The -1 that stands in for a
                // non-number would fail here too.
                if (!list.at(i).isDouble() || std::floor(d) != d || d < 0 || d > 0xFFFFFFFF) {
                    Fail(at + "[" + std::to_string(i) + "]", "no tile id");
                }
                gids.push_back(static_cast<std::uint32_t>(d));
            }
        } else if (data.isString() && encoding == QLatin1String("base64")) {
            const auto decoded = QByteArray::fromBase64Encoding(
                data.toString().trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                Fail(at, "the base64 tile data is not valid base64");
            }
            // Four bytes an id: for 100 x 100 tiles, Inflate() is told to expect 40000 bytes. It
            // refuses more than that, but less passes, which is why the ids are counted again
            // below.
            gids = GidsOf(Inflate(decoded.decoded.toStdString(), Text(layer, path, "compression"),
                                  count * 4, Failing(at)),
                          Failing(at));
            if (gids.size() != count) {
                Fail(at, "the layer has " + std::to_string(count) + " tiles, but its data holds " +
                             std::to_string(gids.size()));
            }
        } else if (data.isUndefined()) {
            Fail(path, "the tile layer has no data");
        } else {
            Fail(at, std::string("tile data as ") + TypeName(data) + " with the encoding " +
                         Shown(encoding) +
                         " is not what Tiled writes (an array of ids, or a base64 string)");
        }
        return gids;
    }

    void ReadObjects(const QJsonObject& layer, const std::string& path, ObjectLayers& layers,
                     double offsetX, double offsetY) const {
        const QString name = Text(layer, path, "name");
        layers.Begin(name);
        const QJsonArray list = Array(layer, path, "objects");
        for (qsizetype i = 0; i < list.size(); ++i) {
            const std::string here = Key(path, "objects") + "[" + std::to_string(i) + "]";
            const QJsonObject o = Object(list.at(i), here);
            Army army;
            army.objectId = static_cast<int>(Int(o, here, "id", 0, 0x7FFFFFFF, 0));
            army.objectName = Text(o, here, "name");
            const std::string which =
                "object " + std::to_string(army.objectId) + " in " + Shown(name);
            // Stays empty for a proper army. The fault is not raised here, because only
            // ObjectLayers knows whether this layer's objects are armies at all; in a layer of
            // decoration it does not matter.
            std::string unlike;
            if (o.contains(QLatin1String("template"))) {
                unlike = which + " comes from a template, which is not read; detach it";
            } else if (!o.value(QLatin1String("point")).toBool()) {
                unlike = which + " is not a point; an army is a point object";
            }
            army.x = Real(o, here, "x") + offsetX;
            army.y = Real(o, here, "y") + offsetY;
            army.properties = ReadProperties(o, here, ArmyPropertyNames, [&army](const QString& n) {
                // The first ignored name is kept and the rest are counted, so an object with a
                // great many properties costs one warning and little memory.
                if (army.ignored++ == 0) {
                    army.firstIgnored = n.left(static_cast<qsizetype>(kv::MaxQuotedChars) + 1);
                }
            });
            layers.Object(std::move(army), unlike, Failing(here));
        }
    }

    // What the walk through the layers gathers, handed down through the groups. `gids` being set
    // means that a tile layer has been read. `map` is a reference and must outlive this.
    struct Read {
        const TiledMap& map;
        std::optional<std::vector<std::uint32_t>> gids;
        ObjectLayers objects;
    };

    void ReadLayers(const QJsonObject& parent, const std::string& path, Read& read, double offsetX,
                    double offsetY, int depth) const {
        if (depth > MaxGroupDepth) {
            Fail(path,
                 "groups of layers nested more than " + std::to_string(MaxGroupDepth) + " deep");
        }
        const QJsonArray list = Array(parent, path, "layers");
        for (qsizetype i = 0; i < list.size(); ++i) {
            const std::string here = Key(path, "layers") + "[" + std::to_string(i) + "]";
            const QJsonObject layer = Object(list.at(i), here);
            const QString type = Text(layer, here, "type");
            const QString name = Text(layer, here, "name");
            // Offsets add up on the way down: an object at x 20 in a layer with offset 10, inside
            // a group with offset 5, stands at 35. A tile layer's own offset moves its picture
            // alone and is not applied to the armies.
            const double x = offsetX + Real(layer, here, "offsetx");
            const double y = offsetY + Real(layer, here, "offsety");
            if (type == QLatin1String("tilelayer")) {
                // A map has one, and a second is refused where it stands.
                if (read.gids) {
                    Fail(here, "the map has a second tile layer, " + Shown(name) +
                                   "; a Kavrel map has one layer of terrain, so merge them first");
                }
                // A layer that gives no size takes the map's. Once both have matched, the product
                // below is at most GridMax squared, as CheckHeader has bounded the map's size.
                const auto width = Int(layer, here, "width", 0, 1 << 30, read.map.width);
                const auto height = Int(layer, here, "height", 0, 1 << 30, read.map.height);
                if (width != read.map.width || height != read.map.height) {
                    Fail(here, "the tile layer " + Shown(name) + " is " + std::to_string(width) +
                                   " x " + std::to_string(height) + " tiles, the map " +
                                   std::to_string(read.map.width) + " x " +
                                   std::to_string(read.map.height));
                }
                read.gids = ReadData(layer, here, static_cast<std::size_t>(width * height));
            } else if (type == QLatin1String("objectgroup")) {
                ReadObjects(layer, here, read.objects, x, y);
            } else if (type == QLatin1String("group")) {
                ReadLayers(layer, here, read, x, y, depth + 1);
            } else {
                // A layer of an unknown type is treated like an image layer: it is named in a
                // warning and does not stop the import.
                read.objects.Ignored("the " +
                                     (type == QLatin1String("imagelayer")
                                          ? std::string("image layer ")
                                          : "layer of the type " + Shown(type) + " ") +
                                     Shown(name) + " is ignored");
            }
        }
    }

private:
    std::string document_;
};

} // namespace

namespace tiled {

void ReadTsj(const std::string& bytes, const QString& source, TilesetTiles& tiles) {
    // The map may name any file; one that is no tileset is not quoted.
    const auto none = [&source]() {
        Refuse("the tileset " + Shown(source) +
               " is no Tiled tileset (a .tsj file, a JSON object of one tileset)");
    };
    // Parse() is not used here, because its messages would describe a file that may be no tileset
    // at all. The bound on values is therefore applied by hand, and every failure up to the type
    // check ends in none(), which throws.
    if (!WithinValues(bytes)) {
        none();
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QLatin1String("type")) != QLatin1String("tileset")) {
        none();
    }
    // From here on the file has said that it is a tileset, so faults inside it may be named by
    // path.
    const JsonReader reader("the tileset " + Shown(source) + ",");
    reader.ReadTileset(doc.object(), "", tiles);
}

} // namespace tiled

void MapFromTiledJson(std::string_view json, const ReadBeside& readBeside, kv::MapFields& fields,
                      kv::Grid& grid, ImportWarnings* warnings) {
    ImportWarnings dropped;
    ImportWarnings& noted = warnings != nullptr ? *warnings : dropped;
    const JsonReader reader("the map,");
    const QJsonObject top = reader.Parse(json);
    const QJsonValue type = top.value(QLatin1String("type"));
    // A document without a "type" is let through and judged by its header instead.
    if (!type.isUndefined() && type != QLatin1String("map")) {
        reader.Fail("type",
                    "the document is a " + Shown(type.toString()) + " of Tiled's, not a \"map\"");
    }
    TiledMap map;
    map.orientation = reader.Text(top, "", "orientation");
    map.infinite = top.value(QLatin1String("infinite")).toBool();
    // The size is read only when the orientation and the infinite flag allow it, so that
    // CheckHeader names those faults first. Sizes left at 0 mean that the key was missing, since
    // Int() takes none below 1.
    if (map.orientation == QLatin1String("orthogonal") && !map.infinite) {
        map.width = reader.Int(top, "", "width", 1, 1 << 30, 0);
        map.height = reader.Int(top, "", "height", 1, 1 << 30, 0);
        if (map.width != 0 && map.height != 0 && map.width <= kv::GridMax &&
            map.height <= kv::GridMax) {
            map.tileWidth = reader.Int(top, "", "tilewidth", 1, 1 << 20, 0);
            map.tileHeight = reader.Int(top, "", "tileheight", 1, 1 << 20, 0);
        }
    }
    CheckHeader(map, reader.Failing(""));

    const Properties properties =
        reader.ReadProperties(top, "", MapPropertyNames, [&noted](const QString& n) {
            noted.Add("the map property " + Shown(n) +
                      " is ignored; a map has name, speed, limit, author, min, max and "
                      "description");
        });
    // Done before the tilesets and layers are read, so a map that could not be written anyway is
    // refused early.
    CheckFileSize(properties, reader.Failing("properties"));

    std::vector<Tileset> tilesets;
    ExternalTilesets external(readBeside);
    const QJsonArray sets = reader.Array(top, "", "tilesets");
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const std::string here = "tilesets[" + std::to_string(i) + "]";
        const QJsonObject o = reader.Object(sets.at(i), here);
        Tileset tileset;
        tileset.firstGid =
            static_cast<std::uint32_t>(reader.Int(o, here, "firstgid", 1, 0x0FFFFFFF, 1));
        // With a "source", the rest of the entry is not read. Tilesets naming the same source
        // share one parsed copy through `external`.
        if (o.contains(QLatin1String("source"))) {
            tileset.tiles = external.Read(reader.Text(o, here, "source"), reader.Failing(here));
        } else {
            auto tiles = std::make_shared<TilesetTiles>();
            reader.ReadTileset(o, here, *tiles);
            tileset.tiles = std::move(tiles);
        }
        tilesets.push_back(std::move(tileset));
    }

    // CheckHeader has run, so the product is a small number; it bounds how many armies are held.
    JsonReader::Read read{map, std::nullopt,
                          ObjectLayers(static_cast<std::size_t>(map.width * map.height))};
    reader.ReadLayers(top, "", read, 0, 0, 0);
    if (!read.gids) {
        Refuse("the map has no tile layer, and so no terrain");
    }
    const std::vector<Army> armies = read.objects.Finish(noted);
    ApplyTiledMap(map, *read.gids, std::move(tilesets), properties, armies, fields, grid);
}

JsonForm JsonFormOf(std::string_view json) {
    // The keys of the top object alone, compared as written (an escaped key
    // is none of these).
    static constexpr std::string_view TiledKeys[] = {"type",        "layers",      "tilesets",
                                                     "orientation", "tilewidth",   "tileheight",
                                                     "infinite",    "tiledversion"};
    static constexpr std::string_view OwnKeys[] = {"$schema", "name",  "width",       "height",
                                                   "speed",   "limit", "author",      "min",
                                                   "max",     "cells", "description", "armies"};
    // Own keys are only noted, while one of Tiled's decides at once, because both forms have
    // "width" and "height": in {"height":10,"infinite":false} the first sets `own` and the second
    // still makes it Tiled's.
    bool own = false;
    int depth = 0;
    std::size_t i = 0;
    while (i < json.size() &&
           (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r')) {
        ++i;
    }
    if (i == json.size() || json[i] != '{') {
        return JsonForm::Kvmap;
    }
    bool keyNext = true; // at depth 1, the next string is a key
    for (; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t start = ++i;
            while (i < json.size() && json[i] != '"') {
                // An escape takes two characters, so an escaped quote does not end the string. In
                // a text cut off after a backslash this steps one past the end, hence the std::min
                // below.
                i += json[i] == '\\' ? 2 : 1;
            }
            if (depth == 1 && keyNext) {
                const std::string_view key = json.substr(start, std::min(i, json.size()) - start);
                for (std::string_view k : TiledKeys) {
                    if (key == k) {
                        return JsonForm::Tiled;
                    }
                }
                for (std::string_view k : OwnKeys) {
                    own = own || key == k;
                }
                // The string after a key is its value, and must not be compared until a comma at
                // depth 1 brings the next key: a map whose "name" is "layers" stays kvmap's.
                keyNext = false;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            keyNext = true;
        }
    }
    return own ? JsonForm::Kvmap : JsonForm::Neither;
}

void MapFromAnyJson(std::string_view json, const ReadBeside& readBeside, kv::MapFields& fields,
                    kv::Grid& grid, ImportWarnings* warnings) {
    switch (JsonFormOf(json)) {
    case JsonForm::Kvmap:
        // kvmap's own form uses neither `readBeside` nor `warnings`; both are left untouched.
        MapFromJson(json, fields, grid);
        return;
    case JsonForm::Tiled:
        MapFromTiledJson(json, readBeside, fields, grid, warnings);
        return;
    case JsonForm::Neither:
        break;
    }
    throw MapJsonError("the document is neither of the two JSON forms of a map looked for: "
                       "kvmap's own (keys name, width, height, speed, limit, author, min, max, "
                       "description, cells, armies) nor Tiled's (keys type \"map\", orientation, "
                       "width, height, tilesets, layers)");
}

} // namespace kvmap
