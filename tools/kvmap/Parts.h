// kvmap's parts, each a module of its own that a command loads only when it
// uses it: `check` and `diff` start without any, `export` and `import` load
// the forms (Qt Core), `render` the drawing (plain C++ and libdeflate, no
// Qt), `normalize` the layout (Qt Gui) for a description to lay out.
#pragma once

#include "Vypocet.h"
#include "interop/MapJson.h"
#include "interop/MapTiledJson.h"
#include "interop/MapTmx.h"
#include "mapfile/MapFile.h"
#include "mapfile/TextLines.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvmap {

struct FormsPart {
    const char* version; // the kvmap it was built with
    void (*checkJsonForm)(const kv::MapFields& fields);
    void (*checkTmxForm)(const kv::MapFields& fields, const kv::Grid& grid);
    void (*writeMapJson)(const kv::MapFields& fields, const kv::Grid& grid, const TextSink& out);
    void (*writeMapTmx)(const kv::MapFields& fields, const kv::Grid& grid, const TextSink& out);
    void (*mapFromTmx)(std::string_view tmx, const ReadBeside& readBeside, kv::MapFields& fields,
                       kv::Grid& grid, ImportWarnings* warnings);
    // A .json of either form, and a .tmj.
    void (*mapFromAnyJson)(std::string_view json, const ReadBeside& readBeside,
                           kv::MapFields& fields, kv::Grid& grid, ImportWarnings* warnings);
    void (*mapFromTiledJson)(std::string_view json, const ReadBeside& readBeside,
                             kv::MapFields& fields, kv::Grid& grid, ImportWarnings* warnings);
    std::string_view (*tilesetPng)();
};

struct DrawPart {
    const char* version;
    // The PNG of the map drawn at cell size cs on a white surface of
    // width x height pixels that held the start-up map, as the editor's does.
    std::string (*drawPng)(const kv::Grid& grid, kv::MapSize size, int width, int height,
                           std::uint16_t cs);
};

struct LayoutPart {
    const char* version;
    // The lines a save writes once the comment box holds `description`,
    // wrapped as the stored window's box shows them.
    kv::TextLines (*shownDescription)(const kv::TextLines& description);
    // Ends what laying out started (Qt's application), before the program ends.
    void (*finish)();
};

// kvmap's own file, as the system names it; throws kv::UserError when it
// cannot tell. Its parts, and what it installs, are found relative to it.
std::string ProgramPath();

// Each part is loaded once, on first use, from kvmap's parts folder; a part
// missing or from another build throws kv::UserError.
const FormsPart& Forms();
const DrawPart& Drawing();
const LayoutPart& Layout();

} // namespace kvmap

// What each module exports.
extern "C" {
const kvmap::FormsPart* kvmap_forms_part();
const kvmap::DrawPart* kvmap_draw_part();
const kvmap::LayoutPart* kvmap_layout_part();
}
