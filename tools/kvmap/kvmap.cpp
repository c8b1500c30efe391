// kvmap: map files from the command line, through the editor's own reader,
// writer and renderer.
#include "PngFile.h"
#include "Vypocet.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"
#include "platform/Cp1250.h"
#include "view/Renderer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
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
    "             in each file: the first 100 findings, then how many more there are\n"
    "  normalize  open the map as the editor does and save it as the editor does\n"
    "\n"
    "Exit status: 0 fine, 1 problems found or the operation failed, 2 bad usage.\n";
static_assert(kv::MaxMapFindings == 100, "the help names the limit");

// Nothing kvmap prints may hand the terminal a control character (C0, DEL or
// C1) from a map or a file name: each is shown escaped, as the map file code
// escapes it (\r, \xHH, a backslash as \\). \xHH is always a byte of the
// text: of the file name, or of the Windows-1250 map text.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code point of the well-formed UTF-8 sequence `s` starts with, and its
// length; 0 when it starts with no such sequence.
std::size_t Utf8Sequence(std::string_view s, char32_t& c) {
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000}; // by length
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || s.size() < n) {
        return 0;
    }
    c = lead & (0x7Fu >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i) & 0x3Fu);
    }
    // No overlong forms, surrogates or values past Unicode.
    if (c < Least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return 0;
    }
    return n;
}

// A file name as the command line gave it, bytes in no particular encoding:
// well-formed UTF-8 as it is (what Qt writes on this system, too), every other
// byte escaped. The name used to open the file is never this text.
std::string ShownName(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        char32_t c = 0;
        const std::size_t n = Utf8Sequence(name, c);
        if (n == 0 || IsControl(c) || c == '\\') {
            // A control character is shown by the bytes that encode it.
            for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
                kv::AppendEscapedByte(out, static_cast<unsigned char>(name[i]));
            }
        } else {
            out.append(name.substr(0, n));
        }
        name.remove_prefix(std::max<std::size_t>(n, 1));
    }
    return out;
}

// Windows-1250 text in the terminal's encoding.
std::string ForTerminal(std::string_view text) {
    return kv::FromCp1250(text).toLocal8Bit().toStdString();
}

// Map texts and editor messages, escaped, in the terminal's encoding.
std::string Shown(std::string_view bytes) {
    std::string escaped;
    kv::AppendEscaped(escaped, bytes);
    return ForTerminal(escaped);
}

int Fail(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "kvmap: %s: %s\n", ShownName(file).c_str(), Shown(message).c_str());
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
            return "unknown option " + ShownName(a);
        } else {
            args.inputs.push_back(a);
        }
    }
    return {};
}

// The map size the editor would draw: its size rule, with a text the
// integer conversion rejects counting as nothing to draw.
std::optional<kv::MapSize> DrawnSize(std::string_view width, std::string_view height) {
    try {
        return kv::MapSizeFromTexts(width, height);
    } catch (const kv::ConvertError&) {
        return std::nullopt;
    }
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
        const std::optional<kv::MapSize> size = DrawnSize(map->fields.width, map->fields.height);
        if (!size) {
            // Name the first text that stops the rule on its own.
            const bool widthStops = !DrawnSize(map->fields.width, "1");
            const char* name = widthStops ? "width" : "height";
            const std::string& text = widthStops ? map->fields.width : map->fields.height;
            return Fail(file, std::string("the map's ") + name + " \"" + text +
                                  "\" is no positive integer: there is nothing to draw");
        }
        const std::int64_t px[2] = {std::int64_t{size->columns()} * cs,
                                    std::int64_t{size->rows()} * cs};
        if (px[0] > MaxImageSide || px[1] > MaxImageSide) {
            return Fail(file, "the image would be " + std::to_string(px[0]) + " x " +
                                  std::to_string(px[1]) + " pixels, more than " +
                                  std::to_string(MaxImageSide) + " a side; use a smaller --zoom");
        }
        // A fresh white surface exactly the size of the editor's view of it.
        QImage surface = kv::MakeSurface(static_cast<int>(px[0]), static_cast<int>(px[1]));
        {
            kv::MapRenderer renderer(surface);
            renderer.RedrawMap(map->grid, *size, static_cast<std::uint16_t>(cs));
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
        std::size_t omitted = 0;
        try {
            findings = kv::CheckMapBytes(kv::ReadFileBytes(file), &omitted);
        } catch (const kv::KvError& e) {
            status = Fail(file, e.what());
            continue;
        }
        const std::string name = ShownName(file);
        for (const auto& f : findings) {
            const std::string where = f.line ? name + ":" + std::to_string(f.line) : name;
            std::printf("%s: %s\n", where.c_str(), ForTerminal(f.message).c_str());
        }
        if (omitted > 0) {
            std::printf("%s: ... and %zu more finding%s\n", name.c_str(), omitted,
                        omitted == 1 ? "" : "s");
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
    // A file-size limit must fail a save with "Disk full", not kill kvmap.
    std::signal(SIGXFSZ, SIG_IGN);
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
        return BadUsage("unknown command " + ShownName(command));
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
