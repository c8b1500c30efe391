// The map's edit history: undo and redo of strokes and of size field changes.
// Plain C++, tested without a window; the window feeds it and shows what it
// gives back.
#pragma once

#include "model/MapModel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The two size fields whose changes are steps of the history.
enum class SizeField : std::uint8_t { Width, Height };

// A size field's text to show after an undo or a redo.
struct SizeText {
    SizeField field;
    std::string text;
};

// What an undo or a redo did besides setting cells: the size fields' texts
// to show, in order (a resize sets both).
struct UndoneStep {
    std::vector<SizeText> sizes;
};

// One step is one stroke (from a press to the release) or one change of a
// size field (successive changes of the same field extend it while nothing
// else is done in between: no stroke, even one that changes nothing, no tool
// picked, no other field focused; see CloseSizeStep). A step keeps only what it changed: the
// terrain of each cell whose terrain changed (4 bytes a cell) and the army of each cell whose army
// changed (30 bytes), each cell once per step; a size step its field's text before and after.
//
// The newest StepLimit steps are kept; the oldest goes when a new one comes
// beyond them. A stroke changes at most the 100 x 100 cells of the grid, so
// the history holds at most 1,000 x 10,000 cell changes (40 MB were they all
// terrain, 300 MB all armies) and the size texts as typed.
class EditHistory {
public:
    static constexpr std::size_t StepLimit = 1000;

    EditHistory();
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // A stroke: every cell the stroke changes is recorded with its state
    // before and after the change; the first record of a cell opens the
    // stroke's step if none is open. Within one stroke a cell keeps its first
    // `before` and its last `after`. A cell outside 1..100 x 1..100 is none
    // of the map's and is left out.
    void RecordCell(int x, int y, const MapCell& before, const MapCell& after);
    // RecordCell for a change of the terrain alone, the army as it was: a
    // terrain tool over many cells need copy no cell to record it.
    void RecordKind(int x, int y, std::uint8_t before, std::uint8_t after) {
        if (OpenLookup(x, y)) {
            RecordKindAt(Slot(x, y), x, y, before, after);
        }
    }
    // Room for `count` more changes of the open stroke, of the army when
    // `armies`, else of the terrain: a fill records thousands at once.
    void ReserveCells(std::size_t count, bool armies);
    // Closes the open stroke. A stroke whose cells all end as they began
    // leaves no step.
    void EndStroke();

    // A size field changed from `before` to `after` (its correction
    // included). Extends the newest step when that is a change of the same
    // field with nothing done since; a step that ends where it began goes. A
    // change to the same text is no step.
    void RecordSize(SizeField field, std::string_view before, std::string_view after);
    // The user did something else: the next size change is a step of its own.
    void CloseSizeStep() { sizeExtends_ = false; }

    // Everything recorded from BeginGroup to EndGroup, cells and size texts,
    // is one step (a resize: its cells and both size fields). EndStroke and
    // RecordSize within a group neither close it nor start another step; for
    // each field the group keeps its first text before and last text after.
    // A group that changes nothing leaves no step. Undo, Redo and Clear end
    // an open group first. A stroke open at BeginGroup is a step of its own.
    // Groups nest: the outermost EndGroup ends the step; an EndGroup without
    // a group does nothing.
    void BeginGroup();
    void EndGroup();

    // Undo sets the cells of the newest step back as they were before it,
    // Redo sets them again as after it; both close an open stroke first.
    // Nothing to undo or redo: nullopt, nothing changes.
    std::optional<UndoneStep> Undo(Grid& grid);
    std::optional<UndoneStep> Redo(Grid& grid);

    // A new history: nothing to undo or redo, no open stroke.
    void Clear();

    bool CanUndo() const { return done_ > 0 || StrokeHasCells(); }
    bool CanRedo() const { return done_ < steps_.size() && !StrokeHasCells(); }
    std::size_t UndoSteps() const { return done_; }
    std::size_t RedoSteps() const { return steps_.size() - done_; }
    // Bytes the steps hold, the open stroke's included (for tests of the
    // bound; not counting the fixed lookup of the open stroke).
    std::size_t StoredBytes() const;

private:
    struct Army {
        UnitName name;
        std::uint16_t count = 0;
        bool operator==(const Army&) const = default;
    };
    struct KindChange {
        std::uint8_t x, y, before, after;
    };
    struct ArmyChange {
        std::uint8_t x = 0, y = 0;
        Army before, after;
    };
    struct SizeChange {
        SizeField field;
        std::string before, after;
    };
    struct Step {
        std::vector<KindChange> kinds;
        std::vector<ArmyChange> armies;
        // At most one change a field: one for a typed change, two for a resize.
        std::vector<SizeChange> sizes;
    };

    bool StrokeHasCells() const {
        return !open_.kinds.empty() || !open_.armies.empty() || !open_.sizes.empty();
    }
    void Push(Step step);
    void ForgetStrokeLookup();
    static std::size_t Slot(int x, int y) {
        return static_cast<std::size_t>(x) * GridExtent + static_cast<std::size_t>(y);
    }
    // Whether (x, y) is a cell of the map, the terrain lookup of the open
    // stroke made. Inline, as RecordKind: a fill records every cell.
    bool OpenLookup(int x, int y) {
        if (x < 1 || x > GridMax || y < 1 || y > GridMax) {
            return false; // no cell of the map
        }
        if (kindAt_.empty()) {
            MakeKindLookup();
        }
        return true;
    }
    void MakeKindLookup();
    void RecordKindAt(std::size_t slot, int x, int y, std::uint8_t before, std::uint8_t after) {
        std::int16_t& at = kindAt_[slot];
        if (at >= 0) {
            open_.kinds[static_cast<std::size_t>(at)].after = after;
        } else if (before != after) {
            at = static_cast<std::int16_t>(open_.kinds.size());
            open_.kinds.push_back(
                {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), before, after});
        }
    }
    // EndStroke's work, also inside a group (which EndGroup closes so).
    void CloseOpenStep();
    void EndAllGroups();
    static void Apply(const Step& step, Grid& grid, bool undo);

    std::deque<Step> steps_;
    std::size_t done_ = 0; // steps_[0, done_) can be undone, the rest redone
    Step open_;            // the stroke being painted
    // Position of a cell's change within the open stroke, -1 for none (a
    // stroke records each of the 10,000 cells at most once). Each made on
    // first use: a terrain tool never needs the army's.
    std::vector<std::int16_t> kindAt_, armyAt_;
    bool sizeExtends_ = false; // the newest step takes further changes of its field
    int groupDepth_ = 0;       // above 0: open_ collects everything until the last EndGroup
};

} // namespace kv
