// kvmap: map files from the command line, through the editor's own reader,
// writer and renderer.
#include "Parts.h"
#include "TiledExtension.h"
#include "Vypocet.h"
#include "interop/MapDiff.h"
#include "interop/MapShow.h"
#include "mapfile/Cp1250Text.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"
#include "model/Excerpt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int ExitFine = 0;
constexpr int ExitProblem = 1;
constexpr int ExitUsage = 2;

constexpr int MaxImageSide = 16384;

// Each command: its usage lines and what `kvmap COMMAND --help` adds.
struct Command {
    const char* name;
    const char* usage;
    const char* help;
};

constexpr Command Commands[] = {
    {"render",
     "kvmap render MAP -o IMAGE.png [--zoom N]\n"
     "       kvmap render MAP... -o DIR/ [--zoom N]\n",
     "Draws each map as the editor shows it after opening the file, into a PNG\n"
     "image; --zoom is the cell size in pixels (1 to 65535, default 20), as if\n"
     "set in the editor before the map was opened. A cell of a kind the editor\n"
     "does not draw shows what its square held: the start-up map's grass (10 x 10\n"
     "cells at size 20, and again at N), white beyond it.\n"
     "With more than one map, or an -o that ends in \"/\" or names a folder, each\n"
     "map MAP.xml becomes DIR/MAP.png (the folder is made if missing; the name's\n"
     "bytes kept as they are), drawn on all the machine's cores as far as half\n"
     "the available memory allows (a map counts its file, 4 bytes a pixel of its\n"
     "image and its PNG; one is always drawn); a map that fails is named and the\n"
     "others still drawn. No image replaces one of the maps, not even through a\n"
     "link.\n"},
    {"check", "kvmap check MAP...\n",
     "Lists, one line each, what the editor would ignore, cut, drop or refuse in\n"
     "each file: the first 100 findings, then how many more there are. Exit\n"
     "status 1 when anything is found.\n"},
    {"normalize", "kvmap normalize MAP -o OUT\n",
     "Opens the map as the editor does and saves it as the editor does: OUT is\n"
     "the file a save in the editor would give, written whole or not at all.\n"
     "Properties the file lacks take a new map's values. Description lines\n"
     "longer than the comment box are wrapped as the box shows them, in the\n"
     "window's font (Liberation Sans Narrow, 11 pixels) with the fonts' settings\n"
     "of a fresh session; a desktop whose font settings change the glyphs' widths\n"
     "may wrap the editor's box elsewhere. A description longer than the editor\n"
     "shows (32,768 characters) keeps its lines: the editor would not open it.\n"},
    {"export", "kvmap export MAP -o OUT.json | OUT.tmx\n",
     "Opens the map as the editor does and writes what its file holds in the\n"
     "form the extension names:\n"
     "  .json  the documented JSON form (kavrel-map.schema.json); keeps every text\n"
     "         and kind as it is\n"
     "  .tmx   a Tiled map: a 20 x 20 pixel tile per cell in the layer \"terrain\",\n"
     "         the armies as point objects (properties name, count) in the layer\n"
     "         \"armies\", the property texts and the description as map\n"
     "         properties; the tileset's image kavrel-terrain.png is written (or\n"
     "         replaced) beside OUT.tmx. Needs a width and height written as whole\n"
     "         numbers from 1 to 100 and cells of the four terrains only.\n"
     "Control characters but the tab travel in TMX texts as their Unicode\n"
     "pictures, U+2400 + the byte (U+240D for CR), which XML cannot carry.\n"},
    {"import", "kvmap import IN.json | IN.tmx | IN.tmj -o MAP [--lenient]\n",
     "Reads a map in the form the extension names and saves it as the editor\n"
     "does; a save of an exported map gives its file byte for byte. A TMX may\n"
     "come from Tiled: orthogonal, at most 100 x 100 tiles, one tile layer (XML,\n"
     "CSV or base64 data, plain, zlib or gzip), tiles from any tileset whose\n"
     "tiles carry an integer property \"kind\" (1 norm, 2 baz, 3 sk, 4 zed) or\n"
     "from kavrel-terrain.png, armies as point objects in an object layer named\n"
     "\"armies\" (in any letter case; without one, the one layer of point objects,\n"
     "with a warning), the species their \"name\" property or else the object's\n"
     "name. A Tiled map saved as JSON (.tmj, or .json) is read by the same rules;\n"
     "a .json is either form, by its keys. What a map cannot hold is refused,\n"
     "never cut. Whatever import reads past (other layers and their objects,\n"
     "unknown properties) is listed on stderr as a warning: then nothing is\n"
     "written and the exit status is 1, unless --lenient saves the map anyway.\n"},
    {"show", "kvmap show MAP\n",
     "Prints the map as the editor holds it after opening the file, as UTF-8 text\n"
     "for people and for git, one thing a line:\n"
     "  name: \"Pole\"          the eight property texts, in the file's order\n"
     "  description: 2 lines  then each line quoted, indented, without a number\n"
     "  cells: 12 \xC3\x97 9         the cells a save writes (none when the width or\n"
     "                        height is no integer), under a legend and the\n"
     "                        column letters: a row of letters each, after its\n"
     "                        number from 0\n"
     "  armies: 3             then each army at its cell as the status bar shows\n"
     "                        it, row by row\n"
     "Letters: n norm, b baz, s sk, z zed; a capital letter where the cell holds\n"
     "an army; ? a cell of another kind, each then listed under \"cells of other\n"
     "kinds:\" with the number the editor holds. Cells and column letters are\n"
     "named as by kvmap diff; a column letter that does not print shows as\n"
     "\"\xC2\xB7\". Texts show control characters and backslashes escaped (\\r,\n"
     "\\xHH, \\\\). A count without a name follows \"bez arm\xC3\xA1"
     "dy\" in brackets.\n"
     "\n"
     "As git's textconv, git log -p and git show diff this text (git diff runs the\n"
     "same driver's command, kvmap diff, when one is set):\n"
     "\n"
     "  .gitattributes:  *.XML diff=kavrel\n"
     "  git config diff.kavrel.textconv \"kvmap show\"\n"
     "\n"
     "Exit status: 0 shown, 1 the file unreadable or the text not written, 2 bad\n"
     "usage.\n"},
    {"tiled-extension", "kvmap tiled-extension install | uninstall\n",
     "install puts the Kavrel map format into Tiled's extensions folder,\n"
     "$XDG_CONFIG_HOME/tiled/extensions/kavrel-map/ (~/.config/tiled/... without\n"
     "XDG_CONFIG_HOME), where Tiled 1.8 finds it at its next start: Tiled then\n"
     "opens map files (.XML) and saves them as the editor saves them, through\n"
     "this kvmap (its path is written into the extension) and Tiled's TMX form.\n"
     "What the Tiled form cannot hold is refused with kvmap's message, in Tiled's\n"
     "error display; a refused save leaves the old map as it was. Installing\n"
     "again replaces the extension. uninstall removes its script and tileset\n"
     "image, then its folder if nothing else is left there. A script of that name\n"
     "that install did not write is neither replaced nor removed.\n"},
    // diff prints its own help: its git form has more to say.
    {"diff", "kvmap diff MAP_A MAP_B\n", nullptr},
};

// Every command's usage lines, diff's first form among them.
std::string UsageText() {
    std::string out;
    for (const Command& c : Commands) {
        out += out.empty() ? "Usage: " : "       ";
        out += c.usage;
    }
    return out + "       kvmap COMMAND --help | kvmap --help | --version\n";
}

constexpr const char* Help =
    "\n"
    "Map files of the Kavrel Map Editor, read and written exactly as the editor does.\n"
    "\n"
    "  render     draw maps as the editor shows them, into PNG images\n"
    "  check      list what the editor would ignore, cut, drop or refuse in each file\n"
    "  normalize  open the map as the editor does and save it as the editor does\n"
    "  export     write what the map's file holds as JSON or as a Tiled map (TMX)\n"
    "  import     read a map from JSON or TMX and save it as the editor does\n"
    "  show       print a map as readable text, as the editor holds it\n"
    "  diff       list how two maps differ, as the editor holds them\n"
    "  tiled-extension  install or remove the map format for Tiled\n"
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
    std::string out;
    kv::AppendCp1250AsUtf8(out, text);
    return out;
}

// Map texts and editor messages, escaped, in the terminal's encoding; a piece
// at a time, so that a text of many megabytes costs no more than its result.
void AppendShown(std::string& out, std::string_view bytes) {
    constexpr std::size_t Piece = std::size_t{1} << 16;
    for (std::size_t at = 0; at < bytes.size(); at += Piece) {
        std::string escaped;
        kv::AppendEscaped(escaped, bytes.substr(at, Piece));
        out += ForTerminal(escaped);
    }
}

std::string Shown(std::string_view bytes) {
    std::string out;
    AppendShown(out, bytes);
    return out;
}

// Loads the part a command needs before it starts, so that a missing part
// stops the command before any file is read or written.
template <class Load> bool PartLoads(Load load) {
    try {
        load();
        return true;
    } catch (const kv::KvError& e) {
        std::fprintf(stderr, "kvmap: %s\n", e.what());
        return false;
    }
}

int Fail(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "kvmap: %s: %s\n", ShownName(file).c_str(), Shown(message).c_str());
    return ExitProblem;
}

int BadUsage(const std::string& message) {
    std::fprintf(stderr, "kvmap: %s\n%s", message.c_str(), UsageText().c_str());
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
    bool lenient = false;
};

// Parses the operands and options after the command; returns an error text.
std::string Parse(int argc, char** argv, bool zoomAllowed, bool lenientAllowed, Args& args) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (lenientAllowed && a == "--lenient") {
            args.lenient = true;
        } else if (a == "-o" || (zoomAllowed && a == "--zoom")) {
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

// Makes the output's bytes (or map) from the input file, then writes them:
// a failure of either step names its own file.
template <class Make, class Write> int Convert(const Args& args, Make make, Write write) {
    const std::string& file = args.inputs[0];
    decltype(make(file)) made;
    try {
        made = make(file);
    } catch (const kv::KvError& e) {
        return Fail(file, e.what());
    }
    try {
        write(args.output, made);
    } catch (const kv::KvError& e) {
        return Fail(args.output, e.what());
    }
    return ExitFine;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    kv::WriteFileSafely(path, bytes);
}

void SaveMap(const std::string& path, const std::unique_ptr<Map>& map) {
    kv::SaveMapFile(path, map->fields, map->grid);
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

// A map opened for drawing at cell size cs, and its image's size.
struct Drawing {
    std::unique_ptr<Map> map;
    kv::MapSize size;
    int pixels[2];
};

Drawing OpenForDrawing(const std::string& file, std::uint16_t cs) {
    auto map = Open(file);
    const std::optional<kv::MapSize> size = DrawnSize(map->fields.width, map->fields.height);
    if (!size) {
        // Name the first text that stops the rule on its own.
        const bool widthStops = !DrawnSize(map->fields.width, "1");
        const char* name = widthStops ? "width" : "height";
        const std::string& text = widthStops ? map->fields.width : map->fields.height;
        throw kv::UserError(std::string("the map's ") + name + " \"" + kv::Excerpt(text) +
                            "\" is no positive integer: there is nothing to draw");
    }
    const std::int64_t px[2] = {std::int64_t{size->columns()} * cs,
                                std::int64_t{size->rows()} * cs};
    if (px[0] > MaxImageSide || px[1] > MaxImageSide) {
        throw kv::UserError("the image would be " + std::to_string(px[0]) + " x " +
                            std::to_string(px[1]) + " pixels, more than " +
                            std::to_string(MaxImageSide) + " a side; use a smaller --zoom");
    }
    return {std::move(map), *size, {static_cast<int>(px[0]), static_cast<int>(px[1])}};
}

// The PNG of an opened map.
std::string DrawPng(const Drawing& drawing, std::uint16_t cs) {
    return kvmap::Drawing().drawPng(drawing.map->grid, drawing.size, drawing.pixels[0],
                                    drawing.pixels[1], cs);
}

// The PNG of the map in `file` at cell size cs.
std::string RenderPng(const std::string& file, std::uint16_t cs) {
    return DrawPng(OpenForDrawing(file, cs), cs);
}

// Whether `path` names a folder (links followed).
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether -o names a folder for many images rather than one image.
bool IsFolderOutput(const Args& args) {
    return args.inputs.size() > 1 || args.output.back() == '/' || IsFolder(args.output);
}

// The image name of a map: its file name's bytes up to the last ".", with
// ".png"; "map.png" when nothing is left. Bytes, so that a name in no
// particular encoding stays as it was.
std::string ImageName(const std::string& input) {
    const std::size_t slash = input.rfind('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) {
        base.erase(dot);
    }
    return (base.empty() ? "map" : base) + ".png";
}

// Memory the batch's maps may take at once: half what the system has free,
// by /proc/meminfo; 1 GiB when that cannot be read.
std::uint64_t MemoryBudget() {
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    std::uint64_t kib = 0;
    if (info != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, info) != nullptr) {
            unsigned long long v = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
                kib = v;
                break;
            }
        }
        std::fclose(info);
    }
    return kib > 0 ? kib * 1024 / 2 : std::uint64_t{1} << 30;
}

// Shares a memory budget among the batch's threads. A map's share is taken in
// two steps, since its image's size is known only once the map is open: what
// opening costs, then what drawing and encoding cost. A thread that would
// pass the budget waits until others give theirs back; one that holds all
// that is taken, or that every other holder waits beside, goes on anyway, so
// that at least one map is always drawn.
class MemoryGate {
public:
    explicit MemoryGate(std::uint64_t budget) : budget_(budget) {}

    // Takes `more` for a thread that holds `held` already (0 at first).
    void Take(std::uint64_t held, std::uint64_t more) {
        std::unique_lock lock(mutex_);
        if (held == 0) {
            cv_.wait(lock, [&] { return used_ == 0 || used_ + more <= budget_; });
            ++holders_;
        } else {
            ++waiting_;
            cv_.notify_all(); // a waiter may now be the last holder to wait
            cv_.wait(lock, [&] {
                return used_ == held || used_ + more <= budget_ || waiting_ == holders_;
            });
            --waiting_;
        }
        used_ += more;
    }

    void Give(std::uint64_t held) {
        {
            const std::lock_guard lock(mutex_);
            used_ -= held;
            --holders_;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t budget_;
    std::uint64_t used_ = 0;
    std::size_t holders_ = 0;
    std::size_t waiting_ = 0;
};

// The peak memory of opening a map file of `bytes` bytes: the bytes, the
// texts and the description's line ends (4 bytes for each 2-byte line end).
std::uint64_t OpenCost(const std::string& file) {
    struct stat st {};
    const std::uint64_t bytes = ::stat(file.c_str(), &st) == 0 && st.st_size > 0
                                    ? static_cast<std::uint64_t>(st.st_size)
                                    : 0;
    return 4 * std::min<std::uint64_t>(bytes, kv::MaxMapFileBytes) + sizeof(Map);
}

// The peak memory of drawing and encoding an image: the surface (4 bytes a
// pixel), and the PNG's filtered rows, compressed strips and file, each at
// most 3 bytes a pixel.
std::uint64_t DrawCost(const Drawing& drawing) {
    const auto pixels = static_cast<std::uint64_t>(drawing.pixels[0]) *
                        static_cast<std::uint64_t>(drawing.pixels[1]);
    return 13 * pixels + (std::uint64_t{1} << 20);
}

// Each map MAP.xml drawn into DIR/MAP.png, maps shared out among threads, one
// per core, as many at once as their memory allows; failures reported in the
// order of the maps. No image replaces one of the maps drawn.
int RenderMany(const Args& args, std::uint16_t cs) {
    const std::string& dir = args.output;
    std::vector<std::string> images;
    std::map<std::string, std::size_t> taken; // image name -> the map that has it
    std::vector<kv::FileId> keep;
    for (std::size_t i = 0; i < args.inputs.size(); ++i) {
        const std::string name = ImageName(args.inputs[i]);
        if (const auto [it, fresh] = taken.emplace(name, i); !fresh) {
            return BadUsage(ShownName(args.inputs[it->second]) + " and " +
                            ShownName(args.inputs[i]) + " would both be drawn into " +
                            ShownName(name));
        }
        images.push_back(dir.back() == '/' ? dir + name : dir + "/" + name);
        const std::vector<kv::FileId> ids = kv::IdOf(args.inputs[i]);
        keep.insert(keep.end(), ids.begin(), ids.end());
    }
    std::error_code made;
    if (!IsFolder(dir) && (std::filesystem::create_directories(dir, made), !IsFolder(dir))) {
        return Fail(args.output, "the folder cannot be made");
    }
    std::vector<std::string> errors(args.inputs.size());
    std::atomic<std::size_t> next{0};
    MemoryGate gate(MemoryBudget());
    const auto work = [&] {
        for (std::size_t i; (i = next++) < args.inputs.size();) {
            const std::uint64_t open = OpenCost(args.inputs[i]);
            gate.Take(0, open);
            std::uint64_t held = open;
            std::string png;
            try {
                const Drawing drawing = OpenForDrawing(args.inputs[i], cs);
                const std::uint64_t draw = DrawCost(drawing);
                gate.Take(held, draw);
                held += draw;
                png = DrawPng(drawing, cs);
            } catch (const kv::KvError& e) {
                gate.Give(held);
                errors[i] = "kvmap: " + ShownName(args.inputs[i]) + ": " + Shown(e.what());
                continue;
            }
            try {
                kv::WriteFileSafely(images[i], png, keep);
            } catch (const kv::KvError& e) {
                errors[i] = "kvmap: " + ShownName(images[i]) + ": " + Shown(e.what());
            }
            png = std::string();
            gate.Give(held);
        }
    };
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, args.inputs.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (auto& t : pool) {
        t.join();
    }
    int status = ExitFine;
    for (const auto& e : errors) {
        if (!e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            status = ExitProblem;
        }
    }
    return status;
}

int Render(const Args& args) {
    std::int32_t zoom = 0;
    if (!kv::TryStrToInt(args.zoom, zoom) || zoom < 1 || zoom > 0xFFFF) {
        return BadUsage("--zoom must be a whole number from 1 to 65535");
    }
    if (!PartLoads(kvmap::Drawing)) {
        return ExitProblem;
    }
    const auto cs = static_cast<std::uint16_t>(zoom);
    if (IsFolderOutput(args)) {
        return RenderMany(args, cs);
    }
    return Convert(
        args, [cs](const std::string& file) { return RenderPng(file, cs); }, WriteBytes);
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
    // The layout part, once a description has made it load, ends its work
    // before kvmap does.
    struct FinishLayout {
        bool loaded = false;
        ~FinishLayout() {
            if (loaded) {
                kvmap::Layout().finish();
            }
        }
    } layout;
    const auto open = [&layout](const std::string& file) {
        auto map = Open(file);
        // The comment box wraps long lines at its width, and the editor saves
        // each line it shows. A description the editor would refuse to show
        // keeps its lines.
        kv::TextLines& description = map->fields.description;
        const bool text = std::any_of(description.begin(), description.end(),
                                      [](std::string_view line) { return !line.empty(); });
        if (text && description.bytes() + description.size() <= kv::MaxShownDescription) {
            const kvmap::LayoutPart& part = kvmap::Layout();
            layout.loaded = true;
            description = part.shownDescription(description);
        }
        return map;
    };
    return Convert(args, open, SaveMap);
}

// Export and import pick the other form by its file's extension, so that
// further forms can join without new commands.
enum class Form { Json, Tmx, TiledJson, Unknown };

bool EndsWith(const std::string& path, std::string_view extension) {
    return path.size() >= extension.size() &&
           std::equal(
               extension.begin(), extension.end(), path.end() - extension.size(),
               [](char e, char p) { return e == (p >= 'A' && p <= 'Z' ? p - 'A' + 'a' : p); });
}

Form FormOf(const std::string& path) {
    if (EndsWith(path, ".json")) {
        return Form::Json;
    }
    if (EndsWith(path, ".tmx")) {
        return Form::Tmx;
    }
    if (EndsWith(path, ".tmj")) {
        return Form::TiledJson;
    }
    return Form::Unknown;
}

// The path of a file a map names, relative to the map's own folder.
std::string Beside(const std::string& map, const std::string& name) {
    if (!name.empty() && name[0] == '/') {
        return name;
    }
    const std::size_t slash = map.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : map.substr(0, slash);
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The export is written as it is made, through one safe writer: whole or not
// at all. The map's own fault names the map, a write's the file written.
int Export(const Args& args, Form form) {
    const std::string& file = args.inputs[0];
    std::unique_ptr<Map> map;
    try {
        const kvmap::FormsPart& forms = kvmap::Forms();
        map = Open(file);
        if (form == Form::Json) {
            forms.checkJsonForm(map->fields);
        } else {
            forms.checkTmxForm(map->fields, map->grid);
        }
    } catch (const kv::KvError& e) {
        return Fail(file, e.what());
    }
    // Neither file written may replace the map read.
    const std::vector<kv::FileId> keep = kv::IdOf(file);
    try {
        if (form == Form::Tmx) {
            // The tileset's image first, so that no map names a missing image.
            const std::string image = Beside(args.output, kvmap::TilesetImageName);
            try {
                kv::WriteFileSafely(image, kvmap::Forms().tilesetPng(), keep);
            } catch (const kv::KvError& e) {
                throw kv::UserError(ShownName(image) + ": " + e.what());
            }
        }
        kv::SafeFileWriter out(args.output, keep);
        const kvmap::TextSink write = [&out](std::string_view piece) { out.Write(piece); };
        if (form == Form::Json) {
            kvmap::Forms().writeMapJson(map->fields, map->grid, write);
        } else {
            kvmap::Forms().writeMapTmx(map->fields, map->grid, write);
        }
        out.Commit();
    } catch (const kv::KvError& e) {
        return Fail(args.output, e.what());
    }
    return ExitFine;
}

// What the import read past is listed; unless --lenient, that stops it
// before anything is written.
int Import(const Args& args, Form form) {
    const auto read = [&args, form](const std::string& file) {
        auto map = std::make_unique<Map>();
        const std::string bytes = kv::ReadFileBytes(file);
        const auto readBeside = [&file](const std::string& name) {
            return kv::ReadFileBytes(Beside(file, name));
        };
        const kvmap::FormsPart& forms = kvmap::Forms();
        kvmap::ImportWarnings warnings;
        if (form == Form::Json) {
            forms.mapFromAnyJson(bytes, readBeside, map->fields, map->grid, &warnings);
        } else if (form == Form::TiledJson) {
            forms.mapFromTiledJson(bytes, readBeside, map->fields, map->grid, &warnings);
        } else {
            forms.mapFromTmx(bytes, readBeside, map->fields, map->grid, &warnings);
        }
        for (const std::string& line : warnings.lines) {
            std::fprintf(stderr, "kvmap: %s: warning: %s\n", ShownName(file).c_str(),
                         Shown(line).c_str());
        }
        if (warnings.more > 0) {
            std::fprintf(stderr, "kvmap: %s: warning: ... and %zu more\n", ShownName(file).c_str(),
                         warnings.more);
        }
        if (warnings.size() > 0 && !args.lenient) {
            throw kv::UserError(std::to_string(warnings.size()) + " warning" +
                                (warnings.size() == 1 ? "" : "s") +
                                ", so nothing is written; --lenient imports what is read");
        }
        return map;
    };
    return Convert(args, read, SaveMap);
}

// The lines go out as they are made; a failed write is a failure, so that
// git never takes a cut text for the map.
int Show(const Args& args) {
    const std::string& file = args.inputs[0];
    std::unique_ptr<Map> map;
    try {
        map = Open(file);
    } catch (const kv::KvError& e) {
        return Fail(file, e.what());
    }
    kvmap::ShowMap(map->fields, map->grid, AppendShown, [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    });
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "kvmap: %s: the text could not be written\n", ShownName(file).c_str());
        return ExitProblem;
    }
    return ExitFine;
}

// The extension's script as installed with kvmap, found relative to the
// program as its parts are.
std::string ExtensionTemplate(const std::string& self) {
    return self.substr(0, self.rfind('/') + 1) + KV_TILED_FROM_BIN + "/kavrel-map.js";
}

// Whether a path goes into the script as it is: UTF-8 without a control
// character or a backslash, which is what ShownName leaves alone.
bool PlainPath(const std::string& path) {
    return ShownName(path) == path;
}

// A file there, or nothing: a dangling link counts as nothing.
bool Exists(const std::string& path) {
    return !kv::IdOf(path).empty();
}

int InstallTiledExtension(const std::string& extensions, const std::string& self) {
    const std::string folder = kvmap::ExtensionFolder(extensions);
    const std::string script = kvmap::ExtensionScript(extensions);
    const std::string tileset = kvmap::ExtensionTileset(extensions);
    for (const std::string* path : {&self, &tileset}) {
        if (!PlainPath(*path)) {
            return Fail(*path, "a path with a backslash, a control character or bytes that are "
                               "no UTF-8 cannot be written into Tiled's extension");
        }
    }
    const std::string source = ExtensionTemplate(self);
    std::string filled;
    try {
        filled = kvmap::FilledScript(kv::ReadFileBytes(source), self, tileset);
    } catch (const kv::KvError& e) {
        return Fail(source, e.what());
    }
    if (!PartLoads(kvmap::Forms)) {
        return ExitProblem;
    }
    // Only our own script is ever replaced.
    if (Exists(script)) {
        try {
            if (!kvmap::IsOurScript(kv::ReadFileBytes(script), filled)) {
                return Fail(script, "this file is not the Kavrel map format's; it is left as it "
                                    "is and nothing is installed");
            }
        } catch (const kv::KvError& e) {
            return Fail(script, e.what());
        }
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Fail(folder, error.message());
    }
    // The image first, so that no script names a missing image.
    const std::pair<const std::string*, std::string_view> files[] = {
        {&tileset, kvmap::Forms().tilesetPng()}, {&script, filled}};
    for (const auto& [path, bytes] : files) {
        try {
            kv::WriteFileSafely(*path, bytes);
        } catch (const kv::KvError& e) {
            return Fail(*path, e.what());
        }
    }
    std::printf("Installed the Kavrel map format for Tiled in %s\n"
                "Tiled loads it at its next start; it runs %s.\n",
                ShownName(folder).c_str(), ShownName(self).c_str());
    return ExitFine;
}

int UninstallTiledExtension(const std::string& extensions, const std::string& source) {
    const std::string folder = kvmap::ExtensionFolder(extensions);
    const std::string script = kvmap::ExtensionScript(extensions);
    const std::string tileset = kvmap::ExtensionTileset(extensions);
    std::string ours;
    try {
        ours = kv::ReadFileBytes(source);
    } catch (const kv::KvError& e) {
        return Fail(source, e.what());
    }
    const bool hadScript = Exists(script);
    try {
        if (hadScript && !kvmap::IsOurScript(kv::ReadFileBytes(script), ours)) {
            return Fail(script, "this file is not the Kavrel map format's; nothing is removed");
        }
    } catch (const kv::KvError& e) {
        return Fail(script, e.what());
    }
    bool removed = false;
    for (const std::string* path : {&script, &tileset}) {
        if (::unlink(path->c_str()) == 0) {
            removed = true;
        } else if (errno != ENOENT) {
            return Fail(*path, std::strerror(errno));
        }
    }
    // The folder goes only when nothing else is left in it.
    if (::rmdir(folder.c_str()) == 0) {
        removed = true;
    }
    std::printf(removed ? "Removed the Kavrel map format for Tiled from %s\n"
                        : "The Kavrel map format for Tiled is not installed in %s\n",
                ShownName(folder).c_str());
    return ExitFine;
}

int TiledExtension(const std::string& action) {
    std::string extensions;
    std::string self;
    try {
        extensions = kvmap::TiledExtensionsFolder();
        self = kvmap::ProgramPath();
    } catch (const kv::KvError& e) {
        std::fprintf(stderr, "kvmap: %s\n", e.what());
        return ExitProblem;
    }
    return action == "install" ? InstallTiledExtension(extensions, self)
                               : UninstallTiledExtension(extensions, ExtensionTemplate(self));
}

constexpr const char* DiffUsage =
    "Usage: kvmap diff MAP_A MAP_B\n"
    "       kvmap diff PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX NEW-MODE [NEW-PATH INFO]\n";

constexpr const char* DiffHelp =
    "\n"
    "How two maps differ as the editor holds them after opening each, one line per\n"
    "difference, MAP_A left of the arrow:\n"
    "\n"
    "  name: \"Old\" → \"New\"                    a property: name, width, height, speed, limit,\n"
    "                                         author, min, max\n"
    "  description line 3: \"a\" → \"b\"          a description line changed (number in MAP_A)\n"
    "  description line 3 removed: \"a\"        a line of MAP_A only (number in MAP_A)\n"
    "  description line 4 added: \"b\"          a line of MAP_B only (number in MAP_B)\n"
    "  C : 4 baz → sk                         a cell's terrain: norm, baz, sk, zed, any other\n"
    "                                         kind as the number the editor holds\n"
    "  army at C : 4: 5 x Vosa → bez armády   a cell's army as the status bar shows it; a count\n"
    "                                         without a name follows \"bez armády\" in brackets\n"
    "  F : 0 norm → outside the map           a cell of one map that lies outside the other\n"
    "  C : 4 … E : 6 (3 × 3) zed → sk         a rectangle of neighbouring cells changed alike:\n"
    "                                         its first and last cell, columns × rows; so\n"
    "                                         for armies (\"army at C : 4 … E : 6 (3 × 3): \")\n"
    "\n"
    "Cells are named as the editor's status bar names them: the column as the\n"
    "character 64 + x (A for the first column), \" : \", and the row counted from 0;\n"
    "the cell in column 3, row 5 is \"C : 4\". The cells compared are those a save\n"
    "writes, which are those the editor draws: columns 1..min(W, 100) of rows\n"
    "1..min(H, 100), W and H by the editor's integer conversion. A width or height\n"
    "that is no integer, which a save refuses, leaves its map no cells. Texts show\n"
    "control characters and backslashes escaped (\\r, \\xHH, \\\\).\n"
    "\n"
    "Changed cells are taken row by row: from the first that no rectangle holds yet,\n"
    "the largest rectangle of cells changed the same way that starts there (of two\n"
    "as large, the wider), a cell's terrain before its army.\n"
    "\n"
    "The first 100 differences are printed, then \"... and N more differences\"; a\n"
    "rectangle's line counts as one.\n"
    "Description lines are aligned by the fewest lines removed and added (Myers'\n"
    "algorithm; lines compared by a hash first, then byte for byte). When the lines\n"
    "between the first and the last that differ need more than 4,096 removed and\n"
    "added lines, or the search more than 67,108,864 steps (a line compared, or a\n"
    "byte of two equal lines), those lines are paired by position instead: still\n"
    "every difference, though not the fewest lines. Time and memory so grow with\n"
    "the maps' sizes alone.\n"
    "\n"
    "Exit status: 0 equal, 1 different or a file unreadable, 2 bad usage.\n"
    "\n"
    "As a git diff driver, git gives 7 arguments (9 for a renamed file); the output\n"
    "then starts with \"diff a/PATH b/PATH\" and the status is 0 whether or not the\n"
    "maps differ, since git stops at any other. A side git gives as /dev/null (an\n"
    "added or deleted file) is the map the editor holds after opening an empty file.\n"
    "Set it up with\n"
    "\n"
    "  .gitattributes:  *.XML diff=kavrel\n"
    "                   *.xml diff=kavrel\n"
    "  git config diff.kavrel.command \"kvmap diff\"\n"
    "\n"
    "git log -p and git show run no diff driver unless told to (--ext-diff); they\n"
    "diff the text of kvmap show, set as the same driver's textconv (kvmap show\n"
    "--help).\n";

static_assert(kvmap::DiffLimits{}.printed == 100 && kvmap::DiffLimits{}.alignedEdits == 4096 &&
                  kvmap::DiffLimits{}.alignSteps == 67108864,
              "diff's help names the limits");

// Opens one side of a diff; git names a missing side /dev/null, mode ".".
std::unique_ptr<Map> OpenSide(const std::string& path, bool missing) {
    if (!missing) {
        return Open(path);
    }
    auto map = std::make_unique<Map>();
    kv::ApplyMapBytes({}, map->grid, map->fields);
    return map;
}

int Diff(int argc, char** argv) {
    const std::vector<std::string> operands(argv + 2, argv + argc);
    if (operands.size() == 1 && (operands[0] == "--help" || operands[0] == "-h")) {
        std::printf("%s%s", DiffUsage, DiffHelp);
        return ExitFine;
    }
    // git: path old-file old-hex old-mode new-file new-hex new-mode, and for a
    // rename also new-path and the similarity text.
    const bool git = operands.size() == 7 || operands.size() == 9;
    if (!git && operands.size() != 2) {
        std::fprintf(stderr, "kvmap: diff takes two map files, or the arguments of git\n%s",
                     DiffUsage);
        return ExitUsage;
    }
    if (!git) {
        for (const auto& o : operands) {
            if (o.size() > 1 && o[0] == '-') {
                return BadUsage("unknown option " + ShownName(o));
            }
        }
    }
    const std::string& fileA = git ? operands[1] : operands[0];
    const std::string& fileB = git ? operands[4] : operands[1];
    std::unique_ptr<Map> maps[2];
    for (int side = 0; side < 2; ++side) {
        const std::string& file = side == 0 ? fileA : fileB;
        try {
            maps[side] = OpenSide(file, git && operands[side == 0 ? 3 : 6] == ".");
        } catch (const kv::KvError& e) {
            return Fail(file, e.what());
        }
    }
    // Each line printed as soon as it is made; git's header before the first.
    bool headed = !git;
    const kvmap::LineSink print = [&](const std::string& line) {
        if (!headed) {
            const std::string& newPath = operands.size() == 9 ? operands[7] : operands[0];
            std::printf("diff a/%s b/%s\n", ShownName(operands[0]).c_str(),
                        ShownName(newPath).c_str());
            headed = true;
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    const kvmap::DiffCount count = kvmap::DiffMaps(maps[0]->fields, maps[0]->grid, maps[1]->fields,
                                                   maps[1]->grid, AppendShown, print);
    if (const std::uint64_t more = count.differences - count.printed; more > 0) {
        std::printf("... and %llu more difference%s\n", static_cast<unsigned long long>(more),
                    more == 1 ? "" : "s");
    }
    return git || count.differences == 0 ? ExitFine : ExitProblem;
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
        std::printf("%s%s", UsageText().c_str(), Help);
        return ExitFine;
    }
    if (command == "--version") {
        std::printf("kvmap %s\n", KV_VERSION);
        return ExitFine;
    }
    const auto known = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&command](const Command& c) { return command == c.name; });
    if (known == std::end(Commands)) {
        return BadUsage("unknown command " + ShownName(command));
    }
    if (command == "diff") {
        return Diff(argc, argv);
    }
    if (argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
        std::printf("Usage: %s\n%s", known->usage, known->help);
        return ExitFine;
    }
    Args args;
    if (const std::string error = Parse(argc, argv, command == "render", command == "import", args);
        !error.empty()) {
        return BadUsage(error);
    }
    if (command == "check") {
        if (args.inputs.empty() || !args.output.empty()) {
            return BadUsage("check takes one or more map files and no -o");
        }
        return Check(args);
    }
    if (command == "show") {
        if (args.inputs.size() != 1 || !args.output.empty()) {
            return BadUsage("show takes one map file and no -o");
        }
        return Show(args);
    }
    if (command == "tiled-extension") {
        if (args.inputs.size() != 1 || !args.output.empty() ||
            (args.inputs[0] != "install" && args.inputs[0] != "uninstall")) {
            return BadUsage("tiled-extension takes install or uninstall");
        }
        return TiledExtension(args.inputs[0]);
    }
    if (command == "render") {
        if (args.inputs.empty() || args.output.empty()) {
            return BadUsage("render takes map files and -o IMAGE.png or -o DIR/");
        }
        return Render(args);
    }
    if (command == "export" || command == "import") {
        const bool exporting = command == "export";
        if (args.inputs.size() != 1 || args.output.empty()) {
            return BadUsage(exporting ? "export takes one map file and -o OUT.json or OUT.tmx"
                                      : "import takes one .json, .tmx or .tmj file and -o MAP");
        }
        const std::string& other = exporting ? args.output : args.inputs[0];
        const Form form = FormOf(other);
        if (form == Form::Unknown || (exporting && form == Form::TiledJson)) {
            return BadUsage(command + ": " + ShownName(other) +
                            (exporting ? " has no extension of a known form (.json, .tmx)"
                                       : " has no extension of a known form (.json, .tmx, .tmj)"));
        }
        if (!PartLoads(kvmap::Forms)) {
            return ExitProblem;
        }
        return exporting ? Export(args, form) : Import(args, form);
    }
    if (args.inputs.size() != 1 || args.output.empty()) {
        return BadUsage(command + " takes one map file and -o OUTPUT");
    }
    return Normalize(args);
}
