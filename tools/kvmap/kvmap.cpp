// kvmap: map files from the command line, through the editor's own reader,
// writer and renderer.
#include "PngFile.h"
#include "Vypocet.h"
#include "mapfile/MapFile.h"
#include "model/Cp1250.h"
#include "model/Errors.h"
#include "view/Renderer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitFine = 0;
constexpr int ExitProblem = 1;
constexpr int ExitUsage = 2;

constexpr int MaxImageSide = 16384;

constexpr const char* Usage = "Usage: kvmap render MAP -o IMAGE.png [--zoom N]\n"
                              "       kvmap check MAP...\n"
                              "       kvmap normalize MAP -o OUT\n"
                              "       kvmap --help | --version\n";

constexpr const char* Help =
    "\n"
    "Map files of the Kavrel Map Editor, read and written exactly as the editor does.\n"
    "\n"
    "  render     draw the map as the editor shows it after opening the file, into a PNG\n"
    "             image; --zoom is the cell size in pixels (default 20)\n"
    "  check      list, one line each, what the editor would ignore, cut, drop or refuse\n"
    "             in each file\n"
    "  normalize  open the map as the editor does and save it as the editor does\n"
    "\n"
    "Exit status: 0 fine, 1 problems found or the operation failed, 2 bad usage.\n";

// File bytes and editor messages are Windows-1250; the terminal is not.
std::string Shown(std::string_view bytes) {
    return kv::FromCp1250(bytes).toLocal8Bit().toStdString();
}

int Fail(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "kvmap: %s: %s\n", file.c_str(), Shown(message).c_str());
    return ExitProblem;
}

int BadUsage(const std::string& message) {
    std::fprintf(stderr, "kvmap: %s\n%s", message.c_str(), Usage);
    return ExitUsage;
}

// A grid of its own, off the stack.
struct Map {
    kv::Grid grid;
    kv::MapFields fields;
};

// Opens the map the way the editor does, into start-up fields.
std::unique_ptr<Map> Open(const std::string& path) {
    auto map = std::make_unique<Map>();
    kv::LoadMapFile(path, map->grid, map->fields);
    return map;
}

struct Args {
    std::vector<std::string> inputs;
    std::string output;
    std::string zoom = "20";
};

// Parses the operands and options after the command; returns an error text.
std::string Parse(int argc, char** argv, bool zoomAllowed, Args& args) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" || (zoomAllowed && a == "--zoom")) {
            if (i + 1 >= argc) {
                return a + " needs a value";
            }
            (a == "-o" ? args.output : args.zoom) = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            args.inputs.push_back(a);
        }
    }
    return {};
}

int Render(const Args& args) {
    std::int32_t cs = 0;
    if (!kv::TryStrToInt(args.zoom, cs) || cs < 1 || cs > 0xFFFF) {
        return BadUsage("--zoom must be a whole number from 1 to 65535");
    }
    const std::string& file = args.inputs[0];
    std::string png;
    try {
        const auto map = Open(file);
        std::int32_t size[2] = {0, 0};
        const std::string* texts[2] = {&map->fields.width, &map->fields.height};
        const char* names[2] = {"width", "height"};
        for (int i = 0; i < 2; ++i) {
            // The editor draws only sizes that pass its number test, too.
            if (!kv::IsNumber(*texts[i]) || !kv::TryStrToInt(*texts[i], size[i]) || size[i] < 1) {
                return Fail(file, std::string("the map's ") + names[i] + " \"" + *texts[i] +
                                      "\" is no positive integer: there is nothing to draw");
            }
        }
        const std::int64_t px[2] = {std::int64_t{std::min(size[0], kv::GridMax)} * cs,
                                    std::int64_t{std::min(size[1], kv::GridMax)} * cs};
        if (px[0] > MaxImageSide || px[1] > MaxImageSide) {
            return Fail(file, "the image would be " + std::to_string(px[0]) + " x " +
                                  std::to_string(px[1]) + " pixels, more than " +
                                  std::to_string(MaxImageSide) + " a side; use a smaller --zoom");
        }
        // A fresh white surface exactly the size of the editor's view of it.
        QImage surface = kv::MakeSurface(static_cast<int>(px[0]), static_cast<int>(px[1]));
        {
            kv::MapRenderer renderer(surface);
            renderer.RedrawMap(map->grid, map->fields.width, map->fields.height,
                               static_cast<std::uint16_t>(cs));
        }
        png = kvmap::EncodePng(surface);
    } catch (const kv::KvError& e) {
        return Fail(file, e.what());
    }
    try {
        kv::WriteFileSafely(args.output, png);
    } catch (const kv::KvError& e) {
        return Fail(args.output, e.what());
    }
    return ExitFine;
}

int Check(const Args& args) {
    int status = ExitFine;
    for (const auto& file : args.inputs) {
        std::vector<kv::MapFinding> findings;
        try {
            findings = kv::CheckMapBytes(kv::ReadFileBytes(file));
        } catch (const kv::KvError& e) {
            status = Fail(file, e.what());
            continue;
        }
        for (const auto& f : findings) {
            const std::string where = f.line ? file + ":" + std::to_string(f.line) : file;
            std::printf("%s: %s\n", where.c_str(), Shown(f.message).c_str());
        }
        if (!findings.empty()) {
            status = ExitProblem;
        }
    }
    return status;
}

int Normalize(const Args& args) {
    const std::string& file = args.inputs[0];
    std::unique_ptr<Map> map;
    try {
        map = Open(file);
    } catch (const kv::KvError& e) {
        return Fail(file, e.what());
    }
    try {
        kv::SaveMapFile(args.output, map->fields, map->grid);
    } catch (const kv::KvError& e) {
        return Fail(args.output, e.what());
    }
    return ExitFine;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return BadUsage("no command given");
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::printf("%s%s", Usage, Help);
        return ExitFine;
    }
    if (command == "--version") {
        std::printf("kvmap %s\n", KV_VERSION);
        return ExitFine;
    }
    if (command != "render" && command != "check" && command != "normalize") {
        return BadUsage("unknown command " + command);
    }
    Args args;
    if (const std::string error = Parse(argc, argv, command == "render", args); !error.empty()) {
        return BadUsage(error);
    }
    if (command == "check") {
        if (args.inputs.empty() || !args.output.empty()) {
            return BadUsage("check takes one or more map files and no -o");
        }
        return Check(args);
    }
    if (args.inputs.size() != 1 || args.output.empty()) {
        return BadUsage(command + " takes one map file and -o OUTPUT");
    }
    return command == "render" ? Render(args) : Normalize(args);
}
