/*
 * Gathers changes in open_ until a stroke or group ends, then pushes them as one step that Undo
 * and Redo write back to the grid. kindAt_ and armyAt_ lead from a cell to its entry in open_, so
 * recording a cell again updates that entry. Whenever open_ is emptied, the slots it used must
 * return to -1, or a later stroke would follow stale positions. done_ parts the steps to undo from
 * those to redo, and pushing a step drops the latter.
 */
#include "model/EditHistory.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {
constexpr std::size_t CellSlots = GridExtent * GridExtent;
} // namespace

EditHistory::EditHistory() = default;
EditHistory::~EditHistory() = default;

void EditHistory::MakeKindLookup() {
    kindAt_.assign(CellSlots, -1);
}

void EditHistory::ReserveCells(std::size_t count, bool armies) {
    if (armies) {
        open_.armies.reserve(open_.armies.size() + count);
    } else {
        open_.kinds.reserve(open_.kinds.size() + count);
    }
}

void EditHistory::RecordCell(int x, int y, const MapCell& before, const MapCell& after) {
    if (!OpenLookup(x, y)) {
        return;
    }
    const std::size_t slot = Slot(x, y);
    RecordKindAt(slot, x, y, before.kind, after.kind);
    // Compared in place: a terrain stroke over many cells copies no names.
    const bool armyChanged =
        before.unitCount != after.unitCount || !(before.unitName == after.unitName);
    if (armyChanged && armyAt_.empty()) {
        armyAt_.assign(CellSlots, -1);
    }
    // A cell that already has an entry takes the newest state even if this change leaves its army
    // alone. The test for empty guards the index, as armyAt_ is made only at the first army
    // change.
    if (armyChanged || (!armyAt_.empty() && armyAt_[slot] >= 0)) {
        // Filled in place: an army through a temporary on the stack costs
        // more than the rest of the record.
        ArmyChange* change = nullptr;
        if (armyAt_[slot] < 0) {
            // Read before emplace_back, so the size is the position of the new entry.
            armyAt_[slot] = static_cast<std::int16_t>(open_.armies.size());
            change = &open_.armies.emplace_back();
            change->x = static_cast<std::uint8_t>(x);
            change->y = static_cast<std::uint8_t>(y);
            change->before.name = before.unitName;
            change->before.count = before.unitCount;
        } else {
            change = &open_.armies[static_cast<std::size_t>(armyAt_[slot])];
        }
        change->after.name = after.unitName;
        change->after.count = after.unitCount;
    }
}

// Needs open_ still filled, since its entries name the slots to reset. Without army entries
// armyAt_ is not touched, so it may still be empty.
void EditHistory::ForgetStrokeLookup() {
    for (const KindChange& c : open_.kinds) {
        kindAt_[Slot(c.x, c.y)] = -1;
    }
    for (const ArmyChange& c : open_.armies) {
        armyAt_[Slot(c.x, c.y)] = -1;
    }
}

void EditHistory::EndStroke() {
    if (groupDepth_ == 0) {
        CloseOpenStep();
    }
}

void EditHistory::CloseOpenStep() {
    // The slots are reset from the full stroke, before unchanged cells are erased from it: an
    // erased cell would otherwise keep its old position in the lookup.
    Step stroke = std::exchange(open_, Step{});
    // A stroke over much of the map forgets the lookup by filling it whole,
    // which costs less than a scattered write for each cell.
    if (stroke.kinds.size() > CellSlots / 8) {
        std::fill(kindAt_.begin(), kindAt_.end(), std::int16_t{-1});
    } else {
        for (const KindChange& c : stroke.kinds) {
            kindAt_[Slot(c.x, c.y)] = -1;
        }
    }
    for (const ArmyChange& c : stroke.armies) {
        armyAt_[Slot(c.x, c.y)] = -1;
    }
    // A cell painted over and back again within the stroke is no change.
    std::erase_if(stroke.kinds, [](const KindChange& c) { return c.before == c.after; });
    std::erase_if(stroke.armies, [](const ArmyChange& c) { return c.before == c.after; });
    std::erase_if(stroke.sizes, [](const SizeChange& c) { return c.before == c.after; });
    if (stroke.kinds.empty() && stroke.armies.empty() && stroke.sizes.empty()) {
        return;
    }
    // Steps stay in memory until they are dropped or cleared, so the room left by ReserveCells and
    // by growth is given back.
    stroke.kinds.shrink_to_fit();
    stroke.armies.shrink_to_fit();
    Push(std::move(stroke));
    sizeExtends_ = false;
}

void EditHistory::RecordSize(SizeField field, std::string_view before, std::string_view after) {
    if (groupDepth_ > 0) {
        for (SizeChange& c : open_.sizes) {
            if (c.field == field) {
                c.after.assign(after);
                return;
            }
        }
        if (before != after) {
            open_.sizes.push_back({field, std::string(before), std::string(after)});
        }
        return;
    }
    // If this pushes a stroke, it also clears sizeExtends_, and the size change below becomes a
    // new step.
    EndStroke();
    // Extending needs the newest step to be a lone change of this field with nothing undone. Width
    // "20" to "2" pushes a step; "2" to "25" then only sets its `after`, so one undo brings back
    // "20".
    if (sizeExtends_ && done_ == steps_.size() && done_ > 0 && steps_.back().sizes.size() == 1 &&
        steps_.back().sizes.front().field == field) {
        Step& last = steps_.back();
        SizeChange& change = last.sizes.front();
        change.after.assign(after);
        if (change.after == change.before && last.kinds.empty() && last.armies.empty()) {
            // Typed back to where it began: nothing left to undo.
            steps_.pop_back();
            // The removed step was counted as done, so done_ follows to stay equal to the number
            // of steps.
            --done_;
            sizeExtends_ = false;
        }
        return;
    }
    if (before == after) {
        return;
    }
    Step step;
    step.sizes.push_back({field, std::string(before), std::string(after)});
    Push(std::move(step));
    sizeExtends_ = true;
}

void EditHistory::BeginGroup() {
    // Tests the depth from before the increment, so only the outermost call goes on to close a
    // stroke.
    if (groupDepth_++ > 0) {
        return; // within the group's step
    }
    // A stroke still open is a step of its own, not part of the group.
    CloseOpenStep();
    sizeExtends_ = false;
}

void EditHistory::EndGroup() {
    // The first test stops a call without a group before the decrement, so the depth never falls
    // below 0.
    if (groupDepth_ == 0 || --groupDepth_ > 0) {
        return;
    }
    CloseOpenStep();
    sizeExtends_ = false;
}

void EditHistory::EndAllGroups() {
    if (groupDepth_ > 0) {
        // With the depth at 1, a single EndGroup closes the step however deeply the groups were
        // nested.
        groupDepth_ = 1;
        EndGroup();
    }
}

void EditHistory::Push(Step step) {
    // A new step replaces whatever could be redone: with 5 steps and done_ at 3, the last two go,
    // the new one takes index 3 and done_ becomes 4.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    steps_.push_back(std::move(step));
    if (steps_.size() > StepLimit) {
        steps_.pop_front();
    }
    done_ = steps_.size();
}

// Each cell occurs at most once in a list, so the order of the entries does not matter. Size texts
// are not set here; Undo and Redo return them to the caller.
void EditHistory::Apply(const Step& step, Grid& grid, bool undo) {
    for (const KindChange& c : step.kinds) {
        grid[c.x][c.y].kind = undo ? c.before : c.after;
    }
    for (const ArmyChange& c : step.armies) {
        const Army& army = undo ? c.before : c.after;
        grid[c.x][c.y].unitName = army.name;
        grid[c.x][c.y].unitCount = army.count;
    }
}

std::optional<UndoneStep> EditHistory::Undo(Grid& grid) {
    // Groups end first because EndStroke does nothing inside one. Whatever was open is then the
    // newest step, and the one undone.
    EndAllGroups();
    EndStroke();
    sizeExtends_ = false;
    if (done_ == 0) {
        return std::nullopt;
    }
    // The step stays in steps_, now just past done_, where Redo finds it.
    const Step& step = steps_[--done_];
    Apply(step, grid, true);
    UndoneStep result;
    for (const SizeChange& c : step.sizes) {
        result.sizes.push_back(SizeText{c.field, c.before});
    }
    return result;
}

std::optional<UndoneStep> EditHistory::Redo(Grid& grid) {
    EndAllGroups();
    // An open stroke that changed something is pushed here and drops the steps to redo, so the
    // call then returns nullopt.
    EndStroke();
    sizeExtends_ = false;
    if (done_ == steps_.size()) {
        return std::nullopt;
    }
    const Step& step = steps_[done_++];
    Apply(step, grid, false);
    UndoneStep result;
    for (const SizeChange& c : step.sizes) {
        result.sizes.push_back(SizeText{c.field, c.after});
    }
    return result;
}

void EditHistory::Clear() {
    // An empty kindAt_ means no cell has been recorded yet, as both ways of recording make it
    // first. The reset must come before open_ is emptied.
    if (!kindAt_.empty()) {
        ForgetStrokeLookup();
    }
    open_ = Step{};
    groupDepth_ = 0;
    steps_.clear();
    done_ = 0;
    sizeExtends_ = false;
}

// Counts capacities rather than sizes, so room reserved but not used is included.
std::size_t EditHistory::StoredBytes() const {
    auto bytes = [](const Step& s) {
        std::size_t texts = s.sizes.capacity() * sizeof(SizeChange);
        for (const SizeChange& c : s.sizes) {
            texts += c.before.capacity() + c.after.capacity();
        }
        return sizeof(Step) + s.kinds.capacity() * sizeof(KindChange) +
               s.armies.capacity() * sizeof(ArmyChange) + texts;
    };
    std::size_t total = bytes(open_);
    for (const Step& s : steps_) {
        total += bytes(s);
    }
    return total;
}

} // namespace kv
