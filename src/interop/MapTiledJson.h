// A map as Tiled saves it in JSON (.tmj, or .json), read by the very rules of
// the TMX form (MapTmx.h), so that one map saved by Tiled in either form is
// imported to the same file; and the choice, for a .json, between that and
// kvmap's own JSON form (MapJson.h).
#pragma once

#include "interop/MapJson.h"
#include "interop/MapTmx.h"

#include <string_view>

namespace kvmap {

// Reads Tiled's JSON into `fields` and `grid`; throws MapTmxError. Tilesets
// in files of their own are read through `readBeside`, .tsj as JSON and any
// other as a .tsx.
void MapFromTiledJson(std::string_view json, const ReadBeside& readBeside, kv::MapFields& fields,
                      kv::Grid& grid, ImportWarnings* warnings = nullptr);

enum class JsonForm { Kvmap, Tiled, Neither };

// Which form a JSON object is by the keys at its top ("layers", "tilesets",
// "orientation", "type" are Tiled's; the map's texts, "cells", "armies"
// kvmap's), read without holding the document. What is no JSON object is
// left to kvmap's reader to name.
JsonForm JsonFormOf(std::string_view json);

// Either form, by JsonFormOf; one that is neither is refused, naming the two
// forms looked for.
void MapFromAnyJson(std::string_view json, const ReadBeside& readBeside, kv::MapFields& fields,
                    kv::Grid& grid, ImportWarnings* warnings = nullptr);

} // namespace kvmap
