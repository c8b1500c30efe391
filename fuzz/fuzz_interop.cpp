// libFuzzer target: any bytes through the importers, Tiled's TMX and JSON and
// kvmap's JSON. Each ends in a map or in its own error; a map that came in
// goes out to its form (a Tiled map to TMX) and in again to the very same
// file.
#include "interop/MapJson.h"
#include "interop/MapTiledJson.h"
#include "interop/MapTmx.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A tileset file of two terrains, for a map that names one.
constexpr std::string_view SmallTileset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tileset name=\"t\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"2\" columns=\"2\">\n"
    " <tile id=\"0\"><properties><property name=\"kind\" type=\"int\" value=\"1\"/>"
    "</properties></tile>\n"
    " <tile id=\"1\"><properties><property name=\"kind\" type=\"int\" value=\"4\"/>"
    "</properties></tile>\n"
    "</tileset>\n";

struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

// Off the stack: a grid is large.
Map& First() {
    static const auto map = std::make_unique<Map>();
    return *map;
}

Map& Again() {
    static const auto map = std::make_unique<Map>();
    return *map;
}

// The file a map saves to; empty when it has none within the size limit.
std::string FileOf(const Map& map) {
    std::string bytes = kv::BuildMapFile(map.fields, map.grid);
    return bytes.size() <= kv::MaxMapFileBytes ? bytes : std::string();
}

// Reads the input into a map by `read`, which may refuse it with an Error; a
// map read goes out to its form and in again by `back`, to the same file.
template <class Error, class Read, class Back> void RoundTrip(const Read& read, const Back& back) {
    Map& map = First();
    Map& again = Again();
    try {
        read(map);
    } catch (const Error&) {
        return;
    }
    back(map, again);
    if (FileOf(again) != FileOf(map)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A .tsx name gets the small tileset, "missing" a file error, any other
    // name the input itself, so that mutations reach the tileset reader too.
    const kvmap::ReadBeside readBeside = [input](const std::string& name) -> std::string {
        if (name == "missing") {
            throw kv::UserError("no such file");
        }
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tsx") == 0) {
            return std::string(SmallTileset);
        }
        return std::string(input);
    };

    // What came in must go out and in again without a fault: an exception
    // from the second round ends the run as a crash. A Tiled map, from
    // either of Tiled's forms, goes out as TMX.
    const auto backByTmx = [&readBeside](const Map& map, Map& again) {
        kvmap::MapFromTmx(kvmap::MapToTmx(map.fields, map.grid), readBeside, again.fields,
                          again.grid);
    };
    RoundTrip<kvmap::MapTmxError>(
        [&](Map& map) { kvmap::MapFromTmx(input, readBeside, map.fields, map.grid); }, backByTmx);
    RoundTrip<kvmap::MapTmxError>(
        [&](Map& map) {
            kvmap::ImportWarnings warnings;
            kvmap::MapFromTiledJson(input, readBeside, map.fields, map.grid, &warnings);
        },
        backByTmx);
    RoundTrip<kvmap::MapJsonError>(
        [&](Map& map) { kvmap::MapFromJson(input, map.fields, map.grid); },
        [](const Map& map, Map& again) {
            kvmap::MapFromJson(kvmap::MapToJson(map.fields, map.grid), again.fields, again.grid);
        });
    return 0;
}
