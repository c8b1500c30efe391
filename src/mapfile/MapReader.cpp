// The map file reader: a tag scanner that cuts the bytes into (tag, value)
// pairs, and ApplyTag, which puts the pairs it knows into the fields and the
// grid. One template serves the editor (with a reporter that does nothing and
// compiles away) and `kvmap check` (with one that collects findings).
#include "mapfile/MapFile.h"

#include "Vypocet.h"
#include "model/Errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kv {

namespace {

constexpr std::uint16_t NoCell = 0xFFFF; // the current id before any `id`, or after "-1"

// Why a `t`, `u` or `c` pair touched no cell.
enum class Skip { NoId, NoWidth, ZeroWidth, OutsideGrid };

// What the reader tells a reporter. The editor's reporter ignores all of it.
struct NoReport {
    void Stray(std::size_t, std::string_view) {}
    void Pair(std::size_t, std::string_view, std::string_view) {}
    void IdSet(std::size_t, std::uint16_t, bool, std::uint16_t) {}
    void CellSkipped(std::size_t, std::string_view, Skip) {}
    void Terrain(std::size_t, std::int32_t) {}
    void Name(std::size_t, std::string_view) {}
    void Count(std::size_t, std::int32_t) {}
    void EndInTag(std::size_t) {}
    void EndInValue(std::size_t, std::string_view, std::string_view) {}
};

template <class Report> class Reader {
public:
    Reader(Grid& grid, MapFields& fields, Report& report)
        : grid_(grid), fields_(fields), report_(report) {}

    // The five tests of the scan, run per byte, reduce to three states:
    // outside any tag, inside a tag, inside a value. memchr finds the next
    // byte that changes the state.
    void Scan(std::string_view bytes) {
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        const auto offset = [begin](const char* p) { return static_cast<std::size_t>(p - begin); };

        const char* p = FindLt(begin, end);
        report_.Stray(0, std::string_view(begin, offset(p)));
        if (p == end) {
            return;
        }
        ++p;
        for (;;) {
            // Inside a tag: up to ">"; a "<" starts the tag afresh.
            const char* tagStart = p;
            while (p != end && *p != '>') {
                if (*p == '<') {
                    report_.Stray(offset(tagStart - 1),
                                  std::string_view(tagStart - 1, offset(p) - offset(tagStart) + 1));
                    tagStart = p + 1;
                }
                ++p;
            }
            const std::size_t at = offset(tagStart - 1);
            if (p == end) {
                report_.EndInTag(at);
                return;
            }
            const std::string_view tag(tagStart, offset(p) - offset(tagStart));
            ++p;
            // Inside a value: up to the next "<", which hands the pair over.
            const char* lt = FindLt(p, end);
            const std::string_view value(p, offset(lt) - offset(p));
            if (lt == end) {
                report_.EndInValue(at, tag, value);
                return;
            }
            report_.Pair(at, tag, value);
            ApplyTag(tag, value, at);
            p = lt + 1;
        }
    }

private:
    static const char* FindLt(const char* p, const char* end) {
        const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p));
        return lt ? static_cast<const char*>(lt) : end;
    }

    void ApplyTag(std::string_view tag, std::string_view value, std::size_t at) {
        switch (tag.size()) {
        case 1:
            if (tag == "t") {
                ApplyTerrain(value, at);
            } else if (tag == "u") {
                ApplyName(value, at);
            } else if (tag == "c") {
                ApplyCount(value, at);
            }
            break;
        case 2:
            if (tag == "id") {
                currentId_ = static_cast<std::uint16_t>(StrToInt(value) & 0xFFFF);
                report_.IdSet(at, currentId_, hasWidth_, readWidth_);
            }
            break;
        case 3:
            if (tag == "min") {
                fields_.min.assign(value);
            } else if (tag == "max") {
                fields_.max.assign(value);
            }
            break;
        case 4:
            if (tag == "name") {
                fields_.name.assign(value);
            }
            break;
        case 5:
            if (tag == "width") {
                fields_.width.assign(value);
                readWidth_ = static_cast<std::uint16_t>(StrToInt(value) & 0xFFFF);
                hasWidth_ = true;
            } else if (tag == "speed") {
                fields_.speed.assign(value);
            } else if (tag == "limit") {
                fields_.limit.assign(value);
            }
            break;
        case 6:
            if (tag == "height") {
                fields_.height.assign(value);
            } else if (tag == "author") {
                fields_.author.assign(value);
            }
            break;
        case 11:
            if (tag == "description") {
                fields_.description.AppendSplitAtCrlf(value);
            }
            break;
        default:
            break;
        }
    }

    // The cell of the current id, or null where the file's data lies outside
    // the grid: no width read yet, a width of 0, or a column or row above 100.
    MapCell* CurrentCell(std::string_view tag, std::size_t at) {
        Skip why;
        if (!hasWidth_) {
            why = Skip::NoWidth;
        } else if (readWidth_ == 0) {
            why = Skip::ZeroWidth;
        } else {
            const CellPos pos = CellFromId(currentId_, readWidth_);
            if (pos.x <= GridMax && pos.y <= GridMax) {
                return &grid_[pos.x][pos.y];
            }
            why = Skip::OutsideGrid;
        }
        report_.CellSkipped(at, tag, why);
        return nullptr;
    }

    void ApplyTerrain(std::string_view value, std::size_t at) {
        if (currentId_ == NoCell) {
            report_.CellSkipped(at, "t", Skip::NoId);
            return;
        }
        const std::int32_t v = StrToInt(value);
        if (MapCell* cell = CurrentCell("t", at)) {
            report_.Terrain(at, v);
            cell->setKind(std::int64_t{v} + 1);
        }
    }

    void ApplyName(std::string_view value, std::size_t at) {
        if (currentId_ == NoCell) {
            report_.CellSkipped(at, "u", Skip::NoId);
            return;
        }
        if (MapCell* cell = CurrentCell("u", at)) {
            report_.Name(at, value);
            cell->unitName.assign(value);
        }
    }

    void ApplyCount(std::string_view value, std::size_t at) {
        if (currentId_ == NoCell) {
            report_.CellSkipped(at, "c", Skip::NoId);
            return;
        }
        if (value.empty()) {
            return;
        }
        const std::int32_t v = StrToInt(value);
        if (MapCell* cell = CurrentCell("c", at)) {
            report_.Count(at, v);
            cell->setCount(v);
        }
    }

    Grid& grid_;
    MapFields& fields_;
    Report& report_;
    std::uint16_t currentId_ = NoCell;
    std::uint16_t readWidth_ = 0;
    bool hasWidth_ = false;
};

} // namespace

void ApplyMapBytes(std::string_view bytes, Grid& grid, MapFields& fields) {
    ClearMap(grid);
    fields.description.clear();
    NoReport none;
    Reader<NoReport>(grid, fields, none).Scan(bytes);
}

// ---- Checks ----

bool IsControlByte(unsigned char b) {
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

void AppendEscapedByte(std::string& out, unsigned char b) {
    static constexpr char Hex[] = "0123456789abcdef";
    switch (b) {
    case '\\':
        out += "\\\\";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        out += "\\x";
        out += Hex[b >> 4];
        out += Hex[b & 0xF];
    }
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || IsControlByte(b)) {
            AppendEscapedByte(out, b);
        } else {
            out += c;
        }
    }
}

namespace {

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
}

// A short, printable excerpt of file bytes for a message: the first 40 bytes
// between `open` and `close`, then "..." when there were more.
std::string Excerpt(std::string_view text, char open, char close) {
    constexpr std::size_t Max = 40;
    std::string out(1, open);
    AppendEscaped(out, text.substr(0, Max));
    out += close;
    if (text.size() > Max) {
        out += "...";
    }
    return out;
}

std::string Quote(std::string_view text) {
    return Excerpt(text, '"', '"');
}
std::string TagText(std::string_view tag) {
    return Excerpt(tag, '<', '>');
}

bool IsKnownTag(std::string_view tag) {
    static constexpr std::string_view Known[] = {
        "name", "width", "height", "speed", "limit", "description", "author", "min",
        "max",  "class", "world",  "fld",   "id",    "t",           "u",      "c"};
    if (tag.starts_with("?xml")) {
        return true;
    }
    if (tag.starts_with('/')) {
        tag.remove_prefix(1);
    }
    return std::find(std::begin(Known), std::end(Known), tag) != std::end(Known);
}

// Tags whose value the reader never looks at; in a sound file it is only line
// ends.
bool ValueUnused(std::string_view tag) {
    return tag.starts_with('/') || tag.starts_with('?') || tag == "world" || tag == "fld";
}

std::string Where(CellPos pos) {
    return "(" + std::to_string(pos.x) + ", " + std::to_string(pos.y) + ")";
}

struct Finding {
    std::size_t offset; // npos: the map as a whole
    std::size_t order;  // when it was found, for findings at the same offset
    std::string message;
};

bool Earlier(const Finding& a, const Finding& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
}

// The first MaxMapFindings findings in file order, whole-map ones last. The
// kept ones form a heap with the latest on top, so a flood of findings costs
// one comparison each and no message text.
class Findings {
public:
    // `message()` builds the text, only for a finding that is kept.
    template <class Message> void Add(std::size_t at, Message&& message) {
        const std::size_t order = found_++;
        if (kept_.size() == MaxMapFindings) {
            ++omitted_;
            // Any later finding comes after every kept one.
            if (at >= kept_.front().offset) {
                return;
            }
            std::pop_heap(kept_.begin(), kept_.end(), Earlier);
            kept_.pop_back();
        }
        kept_.push_back({at, order, message()});
        std::push_heap(kept_.begin(), kept_.end(), Earlier);
    }

    std::size_t omitted() const { return omitted_; }

    std::vector<Finding> TakeInOrder() {
        std::sort_heap(kept_.begin(), kept_.end(), Earlier);
        return std::move(kept_);
    }

private:
    std::vector<Finding> kept_;
    std::size_t found_ = 0;
    std::size_t omitted_ = 0;
};

class CheckReport {
public:
    Findings findings;
    std::size_t cellOffset[GridExtent][GridExtent]; // where each cell was last named
    std::size_t lastPair = 0;
    std::size_t idCount = 0;                // id pairs so far
    std::size_t skipReportedFor = SIZE_MAX; // one skipped-pair finding per id
    bool sawWidth = false;
    bool sawHeight = false;

    CheckReport() {
        for (auto& column : cellOffset) {
            std::fill(std::begin(column), std::end(column), std::string_view::npos);
        }
    }

    template <class Message> void Add(std::size_t at, Message&& message) {
        findings.Add(at, message);
    }

    void Stray(std::size_t at, std::string_view text) {
        if (!IsBlank(text)) {
            Add(at, [&] { return "bytes in no tag are ignored: " + Quote(text); });
        }
    }

    void Pair(std::size_t at, std::string_view tag, std::string_view value) {
        lastPair = at;
        sawWidth = sawWidth || tag == "width";
        sawHeight = sawHeight || tag == "height";
        AfterEnd(at);
        if (tag == "/world") {
            WorldEnd(at, value);
        } else if (!IsKnownTag(tag)) {
            // An unknown closing tag was reported with its opening one.
            if (!tag.starts_with('/')) {
                Add(at, [&] { return "unknown tag " + TagText(tag) + " is ignored"; });
            }
        } else if (ValueUnused(tag) && !IsBlank(value)) {
            Stray(at, value);
        }
    }

    void IdSet(std::size_t at, std::uint16_t id, bool hasWidth, std::uint16_t width) {
        ++idCount;
        if (!hasWidth || width == 0 || id == NoCell) {
            return; // the cell pairs that follow say so
        }
        const CellPos pos = CellFromId(id, width);
        if (pos.x > GridMax || pos.y > GridMax) {
            return;
        }
        std::size_t& named = cellOffset[pos.x][pos.y];
        if (named != std::string_view::npos) {
            Add(at, [&] {
                return "cell " + Where(pos) + " (id " + std::to_string(id) +
                       ") is named twice; the later record wins";
            });
        }
        named = at;
    }

    void CellSkipped(std::size_t at, std::string_view tag, Skip why) {
        if (skipReportedFor == idCount) {
            return;
        }
        skipReportedFor = idCount;
        static constexpr const char* Reasons[] = {"has no current <id>", "comes before any <width>",
                                                  "comes after a <width> of 0",
                                                  "has an id outside the grid of 100 x 100"};
        Add(at, [&] {
            return TagText(tag) + " " + Reasons[static_cast<int>(why)] + " and is ignored";
        });
    }

    void Terrain(std::size_t at, std::int32_t v) {
        if (v < 0 || v > 3) {
            Add(at, [&] {
                return "terrain " + std::to_string(v) + " is outside 0..3; the cell is not drawn";
            });
        }
    }

    void Name(std::size_t at, std::string_view name) {
        if (name.size() > UnitName::Capacity) {
            Add(at, [&] {
                return "army name " + Quote(name) + " is longer than 10 characters and is cut";
            });
        }
    }

    void Count(std::size_t at, std::int32_t v) {
        if (v < 0 || v > 0xFFFF) {
            Add(at, [&] {
                return "army count " + std::to_string(v) + " is outside 0..65535 and becomes " +
                       std::to_string(v & 0xFFFF);
            });
        }
    }

    void EndInTag(std::size_t at) {
        AfterEnd(at);
        Add(at, [] { return std::string("the file ends inside a tag"); });
    }

    void EndInValue(std::size_t at, std::string_view tag, std::string_view value) {
        AfterEnd(at);
        if (tag == "/world") {
            WorldEnd(at, value);
        } else if (!ValueUnused(tag) || !IsBlank(value)) {
            Add(at, [&] {
                return "the file ends in the value of " + TagText(tag) + ", which is never applied";
            });
        }
    }

private:
    bool sawWorldEnd_ = false;
    bool reportedAfterEnd_ = false;

    void WorldEnd(std::size_t at, std::string_view value) {
        sawWorldEnd_ = true;
        if (!IsBlank(value)) {
            AfterEnd(at);
        }
    }

    void AfterEnd(std::size_t at) {
        if (sawWorldEnd_ && !reportedAfterEnd_) {
            reportedAfterEnd_ = true;
            Add(at, [] { return std::string("text after </world> (the editor still reads it)"); });
        }
    }
};

// A size text as the renderer and the writer will take it.
void CheckSize(CheckReport& report, const char* what, const std::string& text) {
    std::int32_t v = 0;
    if (!TryStrToInt(text, v)) {
        report.Add(std::string_view::npos,
                   [&] { return std::string(what) + " " + Quote(text) + " is not an integer"; });
    } else if (v < 1 || v > GridMax) {
        report.Add(std::string_view::npos, [&] {
            return std::string(what) + " " + std::to_string(v) + " is outside 1..100";
        });
    }
}

void CheckArmies(CheckReport& report, const Grid& grid, int columns, int rows) {
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            const MapCell& c = grid[x][y];
            const bool named = !c.unitName.empty();
            const bool counted = c.unitCount != 0;
            const char* problem = nullptr;
            if (c.kind == KindZed && (named || counted)) {
                problem = "a wall with an army";
            } else if (named && !counted) {
                problem = "an army name without a count";
            } else if (counted && !named) {
                problem = "an army count without a name";
            }
            if (problem) {
                report.Add(report.cellOffset[x][y], [&] {
                    return "cell " + Where({x, y}) + " has " + problem +
                           "; the editor drops it on saving";
                });
            }
        }
    }
}

// Cells the file names inside the grid but beyond the map's width or height:
// the editor keeps them, but neither draws nor saves them.
void CheckOutsideMap(CheckReport& report, std::int32_t w, std::int32_t h) {
    for (int y = 1; y <= GridMax; ++y) {
        for (int x = 1; x <= GridMax; ++x) {
            const std::size_t at = report.cellOffset[x][y];
            if (at != std::string_view::npos && (x > w || y > h)) {
                report.Add(at, [&] {
                    return "cell " + Where({x, y}) + " lies outside the " + std::to_string(w) +
                           " x " + std::to_string(h) + " map; it is neither drawn nor saved";
                });
            }
        }
    }
}

} // namespace

std::vector<MapFinding> CheckMapBytes(std::string_view bytes, std::size_t* omitted) {
    struct Cells {
        Grid grid;
    };
    const auto cells = std::make_unique<Cells>();
    Grid& grid = cells->grid;
    ClearMap(grid);
    MapFields fields;
    const auto report = std::make_unique<CheckReport>();
    try {
        Reader<CheckReport>(grid, fields, *report).Scan(bytes);
        if (!report->sawWidth) {
            report->Add(std::string_view::npos, [] {
                return std::string("no <width>: the editor keeps the width it showed");
            });
        }
        if (!report->sawHeight) {
            report->Add(std::string_view::npos, [] {
                return std::string("no <height>: the editor keeps the height it showed");
            });
        }
        CheckSize(*report, "width", fields.width);
        CheckSize(*report, "height", fields.height);
        std::int32_t w = 0;
        std::int32_t h = 0;
        if (TryStrToInt(fields.width, w) && TryStrToInt(fields.height, h)) {
            CheckArmies(*report, grid, std::clamp<std::int32_t>(w, 0, GridMax),
                        std::clamp<std::int32_t>(h, 0, GridMax));
            CheckOutsideMap(*report, w, h);
        }
    } catch (const ConvertError& e) {
        // The pair that failed is the last one handed over. Its value may be
        // long and hold control bytes, so it is quoted like any excerpt.
        report->Add(report->lastPair, [&] {
            return Excerpt(e.text(), '\'', '\'') +
                   " is not a valid integer value; the editor stops reading here";
        });
    }

    if (omitted) {
        *omitted = report->findings.omitted();
    }
    // Each finding with its line: one pass over the bytes up to the last one.
    std::vector<Finding> found = report->findings.TakeInOrder();
    std::vector<MapFinding> out;
    out.reserve(found.size());
    std::size_t line = 1;
    std::size_t counted = 0;
    for (auto& f : found) {
        if (f.offset == std::string_view::npos) {
            out.push_back({0, std::move(f.message)});
            continue;
        }
        line += static_cast<std::size_t>(
            std::count(bytes.begin() + counted, bytes.begin() + f.offset, '\n'));
        counted = f.offset;
        out.push_back({line, std::move(f.message)});
    }
    return out;
}

} // namespace kv
