// libFuzzer target: any bytes through a file and back, through the reader and
// the checks, and what was read through the writer, a saved file and back.
#include "Vypocet.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

kv::Grid Read;
kv::Grid Again;

// A private folder for the files, removed at a normal exit (a crash leaves it).
// Every save syncs to disk, so a memory file system is taken where there is one.
struct Folder {
    std::string path;
    std::string bytesFile;
    std::string mapFile;

    Folder() {
        const char* const bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* base : bases) {
            if (base == nullptr) {
                continue;
            }
            std::string name = std::string(base) + "/kv-fuzz-XXXXXX";
            if (::mkdtemp(name.data()) != nullptr) {
                path = name;
                break;
            }
        }
        if (path.empty()) {
            std::abort();
        }
        bytesFile = path + "/bytes.XML";
        mapFile = path + "/map.XML";
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

const Folder& Files() {
    static const Folder folder;
    return folder;
}

// A width whose ids all fit the file's 16-bit ids: then saving what was read
// and reading it again must give the same bytes.
bool IdsFit(const kv::MapFields& f) {
    std::int32_t w = 0;
    return kv::TryStrToInt(f.width, w) && w <= 600;
}

// What `kvmap check` prints: at most MaxMapFindings findings, in line order
// (whole-map ones last), none with a byte a terminal would act on.
bool SoundFindings(std::string_view bytes) {
    std::size_t omitted = 0;
    const auto findings = kv::CheckMapBytes(bytes, &omitted);
    if (findings.size() > kv::MaxMapFindings ||
        (omitted > 0 && findings.size() != kv::MaxMapFindings)) {
        return false;
    }
    std::size_t line = 1;
    for (const auto& f : findings) {
        if (f.line != 0 && (line == 0 || f.line < line)) {
            return false;
        }
        line = f.line;
        for (char c : f.message) {
            if (kv::IsControlByte(static_cast<unsigned char>(c))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Folder& files = Files();
    kv::WriteFileSafely(files.bytesFile, input);
    const std::string bytes = kv::ReadFileBytes(files.bytesFile);
    if (bytes != input) {
        __builtin_trap();
    }

    kv::MapFields fields;
    try {
        kv::ApplyMapBytes(bytes, Read, fields);
    } catch (const kv::ConvertError&) {
        // What was applied before the failing value stays, as in the editor.
    }
    if (!SoundFindings(bytes)) {
        __builtin_trap();
    }

    std::string saved;
    try {
        saved = kv::BuildMapFile(fields, Read);
    } catch (const kv::ConvertError&) {
        return 0;
    }
    kv::SaveMapFile(files.mapFile, fields, Read);
    if (IdsFit(fields)) {
        kv::MapFields back;
        kv::LoadMapFile(files.mapFile, Again, back);
        if (kv::BuildMapFile(back, Again) != saved) {
            __builtin_trap();
        }
    }
    return 0;
}
