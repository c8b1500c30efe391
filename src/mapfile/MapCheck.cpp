// `kvmap check`: the editor's own scanner and applier run over the file, and
// every piece and every outcome that the editor passes over in silence becomes
// a finding.
#include "mapfile/MapCheck.h"

#include "Vypocet.h"
#include "mapfile/MapReader.h"
#include "model/Errors.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kv {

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

constexpr std::size_t WholeMap = std::string_view::npos; // the offset of a whole-map finding

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
}

// A short, printable excerpt of file bytes for a message: the first 40 bytes
// between `open` and `close`, then "..." when there were more.
std::string Enclosed(std::string_view text, char open, char close) {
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
    return Enclosed(text, '"', '"');
}
std::string TagText(std::string_view tag) {
    return Enclosed(tag, '<', '>');
}

bool IsKnownTag(std::string_view tag) {
    if (tag.starts_with("?xml")) {
        return true;
    }
    if (tag.starts_with('/')) {
        tag.remove_prefix(1);
    }
    // By length first: every cell of a map passes here five times.
    switch (tag.size()) {
    case 1:
        return tag == "t" || tag == "u" || tag == "c";
    case 2:
        return tag == "id";
    case 3:
        return tag == "fld" || tag == "min" || tag == "max";
    case 4:
        return tag == "name";
    case 5:
        return tag == "width" || tag == "speed" || tag == "limit" || tag == "class" ||
               tag == "world";
    case 6:
        return tag == "height" || tag == "author";
    case 11:
        return tag == "description";
    default:
        return false;
    }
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
    std::size_t offset; // WholeMap: the map as a whole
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

// A map read as the editor reads it, with the findings about it. Large (a
// grid and an offset per cell): it lives on the heap.
class MapChecker {
public:
    MapChecker() : applier_(grid_, fields_) {
        ClearMap(grid_);
        for (auto& column : cellOffset_) {
            std::fill(std::begin(column), std::end(column), WholeMap);
        }
    }

    // Throws ConvertError where the editor's read would stop.
    void Take(const Piece& piece) {
        switch (piece.kind) {
        case Piece::Stray:
            Stray(piece.at, piece.value);
            break;
        case Piece::Pair:
            Pair(piece.at, piece.tag, piece.value);
            Outcome(piece.at, piece.tag, piece.value, applier_.Apply(piece.tag, piece.value));
            break;
        case Piece::EndInTag:
            AfterEnd(piece.at);
            Add(piece.at, [] { return std::string("the file ends inside a tag"); });
            break;
        case Piece::EndInValue:
            EndInValue(piece.at, piece.tag, piece.value);
            break;
        }
    }

    // What only the whole map shows, once every piece is taken.
    void CheckWholeMap() {
        if (!sawWidth_) {
            Add(WholeMap,
                [] { return std::string("no <width>: the editor keeps the width it showed"); });
        }
        if (!sawHeight_) {
            Add(WholeMap,
                [] { return std::string("no <height>: the editor keeps the height it showed"); });
        }
        CheckSize("width", fields_.width);
        CheckSize("height", fields_.height);
        std::int32_t w = 0;
        std::int32_t h = 0;
        if (TryStrToInt(fields_.width, w) && TryStrToInt(fields_.height, h)) {
            CheckArmies(std::clamp<std::int32_t>(w, 0, GridMax),
                        std::clamp<std::int32_t>(h, 0, GridMax));
            CheckOutsideMap(w, h);
        }
    }

    // The pair that failed is the last one taken. Its value may be long and
    // hold control bytes, so it is quoted like any excerpt.
    void ConvertFailed(const ConvertError& e) {
        Add(lastPair_, [&] {
            return Enclosed(e.text(), '\'', '\'') +
                   " is not a valid integer value; the editor stops reading here";
        });
    }

    Findings& findings() { return findings_; }

private:
    template <class Message> void Add(std::size_t at, Message&& message) {
        findings_.Add(at, message);
    }

    void Stray(std::size_t at, std::string_view text) {
        if (!IsBlank(text)) {
            Add(at, [&] { return "bytes in no tag are ignored: " + Quote(text); });
        }
    }

    // A pair as it is, before the editor applies it.
    void Pair(std::size_t at, std::string_view tag, std::string_view value) {
        lastPair_ = at;
        sawWidth_ = sawWidth_ || tag == "width";
        sawHeight_ = sawHeight_ || tag == "height";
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

    // What applying the pair did.
    void Outcome(std::size_t at, std::string_view tag, std::string_view value, Applied what) {
        switch (what) {
        case Applied::Nothing:
        case Applied::Field:
            break;
        case Applied::Id:
            IdSet(at);
            break;
        case Applied::Cell:
            CellSet(at, tag, value);
            break;
        case Applied::SkippedNoId:
            Skipped(at, tag, "has no current <id>");
            break;
        case Applied::SkippedNoWidth:
            Skipped(at, tag, "comes before any <width>");
            break;
        case Applied::SkippedZeroWidth:
            Skipped(at, tag, "comes after a <width> of 0");
            break;
        case Applied::SkippedOutsideGrid:
            Skipped(at, tag, "has an id outside the grid of 100 x 100");
            break;
        }
    }

    void IdSet(std::size_t at) {
        ++idCount_;
        CellPos pos{};
        if (applier_.Locate(pos) != Applied::Cell) {
            return; // the cell values that follow say why
        }
        std::size_t& named = cellOffset_[pos.x][pos.y];
        if (named != WholeMap) {
            Add(at, [&] {
                return "cell " + Where(pos) + " (id " + std::to_string(applier_.currentId()) +
                       ") is named twice; the later record wins";
            });
        }
        named = at;
    }

    // One finding per id: the other values of the same record go the same way.
    void Skipped(std::size_t at, std::string_view tag, const char* reason) {
        if (skipReportedFor_ == idCount_) {
            return;
        }
        skipReportedFor_ = idCount_;
        Add(at, [&] { return TagText(tag) + " " + reason + " and is ignored"; });
    }

    void CellSet(std::size_t at, std::string_view tag, std::string_view value) {
        if (tag == "u") {
            if (value.size() > UnitName::Capacity) {
                Add(at, [&] {
                    return "army name " + Quote(value) + " is longer than 10 characters and is cut";
                });
            }
            return;
        }
        // The applier converted it already: this cannot throw.
        const std::int32_t v = StrToInt(value);
        if (tag == "t") {
            if (v < 0 || v > 3) {
                Add(at, [&] {
                    return "terrain " + std::to_string(v) +
                           " is outside 0..3; the cell is not drawn";
                });
            }
        } else if (v < 0 || v > 0xFFFF) {
            Add(at, [&] {
                return "army count " + std::to_string(v) + " is outside 0..65535 and becomes " +
                       std::to_string(v & 0xFFFF);
            });
        }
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

    // A size text as the renderer and the writer will take it.
    void CheckSize(const char* what, const std::string& text) {
        std::int32_t v = 0;
        if (!TryStrToInt(text, v)) {
            Add(WholeMap,
                [&] { return std::string(what) + " " + Quote(text) + " is not an integer"; });
        } else if (v < 1 || v > GridMax) {
            Add(WholeMap,
                [&] { return std::string(what) + " " + std::to_string(v) + " is outside 1..100"; });
        }
    }

    void CheckArmies(int columns, int rows) {
        for (int y = 1; y <= rows; ++y) {
            for (int x = 1; x <= columns; ++x) {
                const MapCell& c = grid_[x][y];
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
                    Add(cellOffset_[x][y], [&] {
                        return "cell " + Where({x, y}) + " has " + problem +
                               "; the editor drops it on saving";
                    });
                }
            }
        }
    }

    // Cells the file names inside the grid but beyond the map's width or
    // height: the editor keeps them, but neither draws nor saves them.
    void CheckOutsideMap(std::int32_t w, std::int32_t h) {
        for (int y = 1; y <= GridMax; ++y) {
            for (int x = 1; x <= GridMax; ++x) {
                const std::size_t at = cellOffset_[x][y];
                if (at != WholeMap && (x > w || y > h)) {
                    Add(at, [&] {
                        return "cell " + Where({x, y}) + " lies outside the " + std::to_string(w) +
                               " x " + std::to_string(h) + " map; it is neither drawn nor saved";
                    });
                }
            }
        }
    }

    Grid grid_;
    MapFields fields_;
    MapApplier applier_;
    Findings findings_;
    std::size_t cellOffset_[GridExtent][GridExtent]; // where each cell was last named
    std::size_t lastPair_ = 0;
    std::size_t idCount_ = 0;                // id pairs so far
    std::size_t skipReportedFor_ = SIZE_MAX; // the idCount_ of the last skipped-value finding
    bool sawWidth_ = false;
    bool sawHeight_ = false;
    bool sawWorldEnd_ = false;
    bool reportedAfterEnd_ = false;
};

} // namespace

std::vector<MapFinding> CheckMapBytes(std::string_view bytes, std::size_t* omitted) {
    const auto checker = std::make_unique<MapChecker>();
    try {
        TagScanner scanner(bytes);
        for (Piece piece; scanner.Next(piece);) {
            checker->Take(piece);
        }
        checker->CheckWholeMap();
    } catch (const ConvertError& e) {
        checker->ConvertFailed(e);
    }

    if (omitted) {
        *omitted = checker->findings().omitted();
    }
    // Each finding with its line: one pass over the bytes up to the last one.
    std::vector<Finding> found = checker->findings().TakeInOrder();
    std::vector<MapFinding> out;
    out.reserve(found.size());
    std::size_t line = 1;
    std::size_t counted = 0;
    for (auto& f : found) {
        if (f.offset == WholeMap) {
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
