// The module `kvmap-forms.so`: the JSON and Tiled forms, on Qt Core.
#include "Parts.h"

extern "C" __attribute__((visibility("default"))) const kvmap::FormsPart* kvmap_forms_part() {
    static const kvmap::FormsPart part{
        KV_VERSION,         kvmap::CheckJsonForm, kvmap::CheckTmxForm,   kvmap::WriteMapJson,
        kvmap::WriteMapTmx, kvmap::MapFromTmx,    kvmap::MapFromAnyJson, kvmap::MapFromTiledJson,
        kvmap::TilesetPng};
    return &part;
}
