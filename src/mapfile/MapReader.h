// The map file reader in two steps: TagScanner cuts the bytes into pieces,
// and MapApplier puts the (tag, value) pairs it knows into the grid and the
// fields. The editor's open (ApplyMapBytes) applies the pairs and skips the
// rest; `kvmap check` (CheckMapBytes) runs the same two over the same bytes
// and looks at every piece and every outcome.
#pragma once

#include "Vypocet.h"
#include "mapfile/MapFile.h"
#include "model/MapModel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kv {

// One piece of a map file. Pieces come in file order, and every byte of the
// file belongs to one of them.
struct Piece {
    enum Kind : std::uint8_t {
        Pair,       // "<tag>value": complete once the "<" after the value is found
        Stray,      // bytes in no tag: those before the first "<", or a "<" and
                    // what follows it up to a second "<" that starts the tag afresh
        EndInTag,   // the file ends after a "<" and before its ">"
        EndInValue, // the file ends in the value of `tag`, which is never applied
    };
    Kind kind = Pair;
    std::size_t at = 0;     // offset of the piece's "<" (0 for the bytes before the first)
    std::string_view tag;   // between "<" and ">"
    std::string_view value; // up to the next "<"; for Stray, the stray bytes
};

// The five tests the scan once made per byte reduce to three states: outside
// any tag, inside a tag, inside a value. memchr finds the "<" that ends a
// value; a tag is read byte by byte up to its ">".
class TagScanner {
public:
    explicit TagScanner(std::string_view bytes)
        : begin_(bytes.data()), end_(begin_ + bytes.size()),
          lt_(bytes.empty() ? end_ : FindLt(begin_, end_)) {}

    // The next piece; false after the last one.
    bool Next(Piece& piece) { return Scan<true>(piece); }

    // The next pair, passing over everything else: all that opening a map
    // needs. A scanner is read with Next or with NextPair, not both.
    bool NextPair(Piece& piece) { return Scan<false>(piece) && piece.kind == Piece::Pair; }

private:
    // Without strays, the tag loop stays as tight as a scan that only counts
    // "<": a file of nothing but "<" is all strays.
    template <bool Strays> bool Scan(Piece& piece) {
        if constexpr (Strays) {
            if (!started_) {
                started_ = true;
                if (lt_ != begin_) {
                    piece = {Piece::Stray, 0, {}, Text(begin_, lt_)};
                    return true;
                }
            }
        }
        if (lt_ == end_) {
            return false;
        }
        // Inside the tag that lt_ opens: up to ">"; a "<" starts the tag afresh.
        const char* p = lt_ + 1;
        while (p != end_ && *p != '>') {
            if (*p == '<') {
                if constexpr (Strays) {
                    piece = {Piece::Stray, Offset(lt_), {}, Text(lt_, p)};
                    lt_ = p;
                    return true;
                }
                lt_ = p;
            }
            ++p;
        }
        const std::size_t at = Offset(lt_);
        if (p == end_) {
            lt_ = end_;
            piece = {Piece::EndInTag, at, {}, {}};
            return true;
        }
        const std::string_view tag = Text(lt_ + 1, p);
        // Inside the value: up to the next "<", which completes the pair.
        const char* const value = p + 1;
        lt_ = FindLt(value, end_);
        piece = {lt_ == end_ ? Piece::EndInValue : Piece::Pair, at, tag, Text(value, lt_)};
        return true;
    }

    static const char* FindLt(const char* p, const char* end) {
        const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p));
        return lt ? static_cast<const char*>(lt) : end;
    }
    std::size_t Offset(const char* p) const { return static_cast<std::size_t>(p - begin_); }
    static std::string_view Text(const char* from, const char* to) {
        return {from, static_cast<std::size_t>(to - from)};
    }

    const char* begin_;
    const char* end_;
    const char* lt_; // the "<" of the next tag, or end_ when there is none
    bool started_ = false;
};

// What MapApplier did with a pair.
enum class Applied : std::uint8_t {
    Nothing,            // a tag the editor does not read, or a `c` with an empty value
    Field,              // a field's text set (for `width`, also the width ids are read with),
                        // or description lines added
    Id,                 // the current id set
    Cell,               // a `t`, `u` or `c` value put in the current id's cell
    SkippedNoId,        // a cell value before any `id`, or after the id -1
    SkippedNoWidth,     // a cell value before any `width`
    SkippedZeroWidth,   // a cell value after a `width` of 0
    SkippedOutsideGrid, // a cell value whose id lies past column or row 100
};

// Applies pairs in file order, as the editor does: the field tags set their
// texts, `id` and `width` choose the cell that `t`, `u` and `c` write to.
class MapApplier {
public:
    MapApplier(Grid& grid, MapFields& fields) : grid_(grid), fields_(fields) {}

    // Throws ConvertError where StrToInt rejects a value (of `id`, `width`,
    // `t`, or a `c` that is not empty); what was applied before stays.
    Applied Apply(std::string_view tag, std::string_view value);

    // Where a cell value goes now: Applied::Cell with the cell's position, or
    // the reason it is skipped.
    Applied Locate(CellPos& pos) const {
        if (currentId_ == NoId) {
            return Applied::SkippedNoId;
        }
        if (!hasWidth_) {
            return Applied::SkippedNoWidth;
        }
        if (readWidth_ == 0) {
            return Applied::SkippedZeroWidth;
        }
        pos = CellFromId(currentId_, readWidth_);
        return pos.x <= GridMax && pos.y <= GridMax ? Applied::Cell : Applied::SkippedOutsideGrid;
    }

    std::uint16_t currentId() const { return currentId_; }

private:
    static constexpr std::uint16_t NoId = 0xFFFF; // before any `id`, and after "-1"

    // Sets the current id's cell, if it lies in the grid.
    template <class Set> Applied InCell(Set set) {
        CellPos pos{};
        const Applied where = Locate(pos);
        if (where == Applied::Cell) {
            set(grid_[pos.x][pos.y]);
        }
        return where;
    }

    Applied ApplyTerrain(std::string_view value);
    Applied ApplyName(std::string_view value);
    Applied ApplyCount(std::string_view value);

    Grid& grid_;
    MapFields& fields_;
    std::uint16_t currentId_ = NoId;
    std::uint16_t readWidth_ = 0;
    bool hasWidth_ = false;
};

inline Applied MapApplier::Apply(std::string_view tag, std::string_view value) {
    // Tags are told apart by length first, so that a pair costs at most a few
    // comparisons.
    switch (tag.size()) {
    case 1:
        if (tag == "t") {
            return ApplyTerrain(value);
        }
        if (tag == "u") {
            return ApplyName(value);
        }
        if (tag == "c") {
            return ApplyCount(value);
        }
        break;
    case 2:
        if (tag == "id") {
            currentId_ = static_cast<std::uint16_t>(StrToInt(value) & 0xFFFF);
            return Applied::Id;
        }
        break;
    case 3:
        if (tag == "min") {
            fields_.min.assign(value);
            return Applied::Field;
        }
        if (tag == "max") {
            fields_.max.assign(value);
            return Applied::Field;
        }
        break;
    case 4:
        if (tag == "name") {
            fields_.name.assign(value);
            return Applied::Field;
        }
        break;
    case 5:
        if (tag == "width") {
            // The field keeps the text even when the conversion rejects it.
            fields_.width.assign(value);
            readWidth_ = static_cast<std::uint16_t>(StrToInt(value) & 0xFFFF);
            hasWidth_ = true;
            return Applied::Field;
        }
        if (tag == "speed") {
            fields_.speed.assign(value);
            return Applied::Field;
        }
        if (tag == "limit") {
            fields_.limit.assign(value);
            return Applied::Field;
        }
        break;
    case 6:
        if (tag == "height") {
            fields_.height.assign(value);
            return Applied::Field;
        }
        if (tag == "author") {
            fields_.author.assign(value);
            return Applied::Field;
        }
        break;
    case 11:
        if (tag == "description") {
            fields_.description.AppendSplitAtCrlf(value);
            return Applied::Field;
        }
        break;
    default:
        break;
    }
    return Applied::Nothing;
}

// The value is converted before the cell is looked for: a bad terrain stops
// the read even where it would set no cell.
inline Applied MapApplier::ApplyTerrain(std::string_view value) {
    if (currentId_ == NoId) {
        return Applied::SkippedNoId;
    }
    const std::int32_t v = StrToInt(value);
    return InCell([v](MapCell& cell) { cell.setKind(std::int64_t{v} + 1); });
}

inline Applied MapApplier::ApplyName(std::string_view value) {
    return InCell([value](MapCell& cell) { cell.unitName.assign(value); });
}

// An empty count changes nothing, though it still needs a current id.
inline Applied MapApplier::ApplyCount(std::string_view value) {
    if (currentId_ == NoId) {
        return Applied::SkippedNoId;
    }
    if (value.empty()) {
        return Applied::Nothing;
    }
    const std::int32_t v = StrToInt(value);
    return InCell([v](MapCell& cell) { cell.setCount(v); });
}

} // namespace kv
