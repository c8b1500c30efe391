// A map as JSON: its eight property texts, its description lines, the kind of
// every cell its file holds and the armies its file keeps, so that a map taken
// to JSON and back is saved to the very same file. The form is described by
// kavrel-map.schema.json beside this file.
#pragma once

#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <functional>
#include <string>
#include <string_view>

namespace kvmap {

// A JSON text that is no map of this form, or a map that has no JSON form.
// The message (Windows-1250, like every map text) names the offending place
// the way a program would reach it: "cells[3][7]", "armies[2].count".
class MapJsonError : public kv::UserError {
public:
    using kv::UserError::UserError;
};

// Takes an exported text a piece at a time, in order.
using TextSink = std::function<void(std::string_view piece)>;

// Throws MapJsonError for a size text the writer cannot convert, since such a
// map has no file form either.
void CheckJsonForm(const kv::MapFields& fields);

// The map as UTF-8 JSON: the cells the writer writes (columns 1..min(W, 100)
// of rows 1..min(H, 100)) and the armies it keeps among them, given to `out`
// in pieces of some kilobytes; CheckJsonForm's refusal comes before any.
void WriteMapJson(const kv::MapFields& fields, const kv::Grid& grid, const TextSink& out);

// The same text whole.
std::string MapToJson(const kv::MapFields& fields, const kv::Grid& grid);

// Reads UTF-8 JSON into `fields` and `grid` (cleared first, as the editor does
// before it opens a map). Everything is checked before the map is trusted:
// the texts must have Windows-1250 forms, the rows and their lengths must be
// what the size texts make the writer write, and every army must be one the
// writer keeps. Throws MapJsonError.
void MapFromJson(std::string_view json, kv::MapFields& fields, kv::Grid& grid);

} // namespace kvmap
