// A block of map cells as JSON: what the map window puts on the clipboard for
// another editor, a script or a text editor, and takes back. The form mirrors
// the map's JSON (kavrel-map.schema.json) and is described by
// kavrel-region.schema.json beside this file:
//
//     {"kind": "kavrel-region", "width": W, "height": H,
//      "cells": [[kind, ...] W a row, H rows from the top],
//      "armies": [{"x": 1.., "y": 1.., "name": "...", "count": 1..65535}]}
//
// with x and y counted from the block's top left, from 1.
#pragma once

#include "interop/MapJson.h"
#include "model/Regions.h"

#include <string>
#include <string_view>

namespace kvmap {

// The clipboard's own form of a block: the same JSON bytes as the text form.
inline constexpr char RegionMimeType[] = "application/x-kavrel-region+json";

// The value of the key "kind" that tells a block's JSON from other JSON.
inline constexpr char RegionKind[] = "kavrel-region";

// The block as UTF-8 JSON, one row of cells a line; the same block gives the
// same text. A cell keeps an army here exactly where a map's file keeps one
// (kv::ArmyWritten: a name, a count above 0, no wall), so a name without a
// count, a count without a name and an army on a wall are not carried: the
// cell comes back with its terrain alone, as a save and open of the map would
// give it. Every other block comes back from RegionFromJson as it was. Throws
// MapJsonError for a block no JSON of this form holds (a size outside 1..100,
// or not width * height cells).
std::string RegionToJson(const kv::Region& region);

// Reads UTF-8 JSON of the form above, checking all of it: the kind, the size
// (1..100 each way), exactly `height` rows of `width` kinds 0..255, and
// armies each on a cell of the block that is no wall, at most one a cell,
// with a name of 1..10 Windows-1250 characters and a count of 1..65535;
// unknown keys are refused. Throws MapJsonError naming the first fault's
// place ("cells[3][7]", "armies[2].count").
kv::Region RegionFromJson(std::string_view json);

} // namespace kvmap
