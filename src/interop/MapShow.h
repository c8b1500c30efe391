// A map as readable text, as the editor holds it after opening it: what
// `kvmap show` prints, for people and for git's textconv.
#pragma once

#include "interop/MapDiff.h"
#include "mapfile/MapFile.h"

namespace kvmap {

// Gives `sink` the lines, each as soon as it is made: the eight property
// texts, the description's lines, the cells a save writes as rows of letters
// under a legend, the cells of other kinds, and the armies. Every line stands
// for one thing and no line's text depends on another's place, so that two
// maps' texts differ line by line where the maps do.
void ShowMap(const kv::MapFields& fields, const kv::Grid& grid, const TextShower& shown,
             const LineSink& sink);

} // namespace kvmap
