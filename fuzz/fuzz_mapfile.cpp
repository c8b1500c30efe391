// libFuzzer target: any bytes through the reader and the checks, and what was
// read through the writer and back.
#include "Vypocet.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

kv::Grid Read;
kv::Grid Again;

// A width whose ids all fit the file's 16-bit ids: then saving what was read
// and reading it again must give the same bytes.
bool IdsFit(const kv::MapFields& f) {
    std::int32_t w = 0;
    return kv::TryStrToInt(f.width, w) && w <= 600;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kv::MapFields fields;
    try {
        kv::ApplyMapBytes(bytes, Read, fields);
    } catch (const kv::ConvertError&) {
        // What was applied before the failing value stays, as in the editor.
    }
    (void)kv::CheckMapBytes(bytes);

    std::string saved;
    try {
        saved = kv::BuildMapFile(fields, Read);
    } catch (const kv::ConvertError&) {
        return 0;
    }
    if (IdsFit(fields)) {
        kv::MapFields back;
        kv::ApplyMapBytes(saved, Again, back);
        if (kv::BuildMapFile(back, Again) != saved) {
            __builtin_trap();
        }
    }
    return 0;
}
