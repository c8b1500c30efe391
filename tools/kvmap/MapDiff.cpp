/*
 * Compares two opened maps and collects one line of text per difference. Properties and cells are
 * compared place by place. The description is first cut down to what lies between its equal first
 * and last lines; that part is aligned into a list of steps, and each run of removals and
 * additions becomes changed, removed or added lines. The passes append to one shared vector, so
 * the order of the calls is the order of the report.
 */
#include "MapDiff.h"

#include "Painting.h"
#include "Vypocet.h"
#include "model/Errors.h"

#include <algorithm>
#include <cstdint>

namespace kvmap {

namespace {

constexpr std::string_view Arrow = " \xE2\x86\x92 "; // " → "
constexpr std::string_view Outside = "outside the map";

std::string Quoted(const TextShower& shown, std::string_view text) {
    return "\"" + shown(text) + "\"";
}

void DiffProperties(const kv::MapFields& a, const kv::MapFields& b, const TextShower& shown,
                    std::vector<std::string>& out) {
    // The lines come in the table's order. Texts are compared, not the numbers they stand for, so
    // two width texts that convert to the same size still give a line.
    for (const kv::PropertyText& p : kv::PropertyTexts) {
        const std::string& before = a.*p.member;
        const std::string& after = b.*p.member;
        if (before != after) {
            out.push_back(std::string(p.key) + ": " + Quoted(shown, before) + std::string(Arrow) +
                          Quoted(shown, after));
        }
    }
}

// Above this many line pairs in the part that differs, the lines are paired
// by position instead of by a longest common subsequence, which would take
// that many steps and bytes.
constexpr std::size_t MaxAlignedPairs = std::size_t{1} << 24;

// Same moves on in both texts, Removed only in a, Added only in b.
enum class Step : std::uint8_t { Same, Removed, Added };

// The steps that turn lines a[0..n) into b[0..m), matching as many as it can.
std::vector<Step> AlignLines(const kv::TextLines& a, std::size_t a0, std::size_t n,
                             const kv::TextLines& b, std::size_t b0, std::size_t m) {
    std::vector<Step> steps;
    if (n == 0 || m == 0 || n * m > MaxAlignedPairs) {
        // With 3 lines against 1 this gives Removed, Added, Removed, Removed.
        const std::size_t paired = std::min(n, m);
        // Paired lines come out as changed; the rest as removed or added.
        for (std::size_t i = 0; i < paired; ++i) {
            steps.push_back(Step::Removed);
            steps.push_back(Step::Added);
        }
        steps.insert(steps.end(), n - paired, Step::Removed);
        steps.insert(steps.end(), m - paired, Step::Added);
        return steps;
    }
    // Lengths of common subsequences of the suffixes, two rows at a time; the
    // first step from each pair kept for the walk forward.
    std::vector<Step> first(n * m);
    // below holds the lengths for line i + 1 of a, zeros at first as nothing follows the last
    // line. After the swap row holds old values, but row[m] is reset and j runs downwards, so
    // row[j + 1] is new before it is read.
    std::vector<std::uint32_t> below(m + 1, 0);
    std::vector<std::uint32_t> row(m + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        row[m] = 0;
        for (std::size_t j = m; j-- > 0;) {
            Step& s = first[i * m + j];
            if (a[a0 + i] == b[b0 + j]) {
                row[j] = below[j + 1] + 1;
                s = Step::Same;
            } else if (below[j] >= row[j + 1]) {
                // A tie also lands here, so a removal goes before an addition.
                row[j] = below[j];
                s = Step::Removed;
            } else {
                row[j] = row[j + 1];
                s = Step::Added;
            }
        }
        std::swap(row, below);
    }
    // For a = x, y and b = y, z the walk gives Removed, then Same; a is then used up, and the last
    // insert below adds z.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        const Step s = first[i * m + j];
        steps.push_back(s);
        i += s != Step::Added ? 1 : 0;
        j += s != Step::Removed ? 1 : 0;
    }
    steps.insert(steps.end(), n - i, Step::Removed);
    steps.insert(steps.end(), m - j, Step::Added);
    return steps;
}

void DiffDescription(const kv::TextLines& a, const kv::TextLines& b, const TextShower& shown,
                     std::vector<std::string>& out) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const std::vector<Step> steps =
        AlignLines(a, head, a.size() - head - tail, b, head, b.size() - head - tail);

    const auto line = [](std::size_t i) { return "description line " + std::to_string(i + 1); };
    // The steps leave out the shared head, so both counters start after it and stay indices into
    // the whole descriptions.
    std::size_t i = head;
    std::size_t j = head;
    for (std::size_t k = 0; k < steps.size();) {
        if (steps[k] == Step::Same) {
            ++i, ++j, ++k;
            continue;
        }
        // One run of removed and added lines: as many as pair up are changed.
        std::vector<std::size_t> removed;
        std::vector<std::size_t> added;
        for (; k < steps.size() && steps[k] != Step::Same; ++k) {
            if (steps[k] == Step::Removed) {
                removed.push_back(i++);
            } else {
                added.push_back(j++);
            }
        }
        // Two removed lines and one added give one changed line and one removed. Changed and
        // removed lines carry their number in a, added ones their number in b.
        const std::size_t paired = std::min(removed.size(), added.size());
        for (std::size_t p = 0; p < paired; ++p) {
            out.push_back(line(removed[p]) + ": " + Quoted(shown, a[removed[p]]) +
                          std::string(Arrow) + Quoted(shown, b[added[p]]));
        }
        for (std::size_t p = paired; p < removed.size(); ++p) {
            out.push_back(line(removed[p]) + " removed: " + Quoted(shown, a[removed[p]]));
        }
        for (std::size_t p = paired; p < added.size(); ++p) {
            out.push_back(line(added[p]) + " added: " + Quoted(shown, b[added[p]]));
        }
    }
}

std::string KindName(std::uint8_t kind) {
    switch (kind) {
    case kv::KindNorm:
        return "norm";
    case kv::KindBaz:
        return "baz";
    case kv::KindSk:
        return "sk";
    case kv::KindZed:
        return "zed";
    default:
        return std::to_string(kind);
    }
}

// The status bar's army text; a count without a name, which the map draws as
// an army though the status bar shows none, follows it in brackets.
std::string ArmyText(const kv::Grid& grid, int x, int y, const TextShower& shown) {
    std::string text = shown(kv::StatusArmyText(grid, x - 1, y - 1));
    const kv::MapCell& cell = grid[x][y];
    // Without the brackets, nameless armies of 3 and 5 would look the same on both sides of the
    // arrow.
    if (cell.unitName.empty() && cell.unitCount != 0) {
        text += " (" + std::to_string(cell.unitCount) + ")";
    }
    return text;
}

bool SameArmy(const kv::MapCell& a, const kv::MapCell& b) {
    return a.unitName == b.unitName && a.unitCount == b.unitCount;
}

bool HasArmy(const kv::MapCell& c) {
    return !c.unitName.empty() || c.unitCount != 0;
}

void DiffCells(const kv::Grid& a, CellRange inA, const kv::Grid& b, CellRange inB,
               const TextShower& shown, std::vector<std::string>& out) {
    // The loops span the larger of each dimension: with 5 columns by 3 rows against 3 by 5, the
    // cell (4, 4) lies in neither map and is skipped.
    const int rows = std::max(inA.rows, inB.rows);
    const int columns = std::max(inA.columns, inB.columns);
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            const bool hereA = x <= inA.columns && y <= inA.rows;
            const bool hereB = x <= inB.columns && y <= inB.rows;
            if (!hereA && !hereB) {
                continue;
            }
            // The status bar's name of the cell (x, y).
            const std::string where = shown(kv::StatusPositionText(x - 1, y - 1));
            const std::string armyAt = "army at " + where + ": ";
            // Both references are formed, but contents are read only on a side that has the cell,
            // so what a grid holds beyond its map's range stays out of the report.
            const kv::MapCell& ca = a[x][y];
            const kv::MapCell& cb = b[x][y];
            const std::string kindA = hereA ? KindName(ca.kind) : std::string(Outside);
            const std::string kindB = hereB ? KindName(cb.kind) : std::string(Outside);
            if (!hereA || !hereB || ca.kind != cb.kind) {
                out.push_back(where + " " + kindA + std::string(Arrow) + kindB);
            }
            // A cell that one map lacks has its terrain line already; an army line follows only if
            // the other map has an army there.
            if (hereA && hereB) {
                if (!SameArmy(ca, cb)) {
                    out.push_back(armyAt + ArmyText(a, x, y, shown) + std::string(Arrow) +
                                  ArmyText(b, x, y, shown));
                }
            } else if (hereA ? HasArmy(ca) : HasArmy(cb)) {
                out.push_back(armyAt + (hereA ? ArmyText(a, x, y, shown) : std::string(Outside)) +
                              std::string(Arrow) +
                              (hereB ? ArmyText(b, x, y, shown) : std::string(Outside)));
            }
        }
    }
}

} // namespace

// An empty range makes DiffCells report each cell of the other map as outside this one, and
// nothing when both are empty.
CellRange CellsToCompare(const kv::MapFields& fields) {
    // A size the writer cannot convert leaves the map no cells to compare.
    try {
        const kv::WrittenCells cells = kv::CellsWritten(fields);
        return {cells.columns, cells.rows};
    } catch (const kv::ConvertError&) {
        return {};
    }
}

// Each grid is walked by the range from its own fields, so the two must belong together. An empty
// result means no difference was found.
std::vector<std::string> DiffMaps(const kv::MapFields& fieldsA, const kv::Grid& gridA,
                                  const kv::MapFields& fieldsB, const kv::Grid& gridB,
                                  const TextShower& shown) {
    std::vector<std::string> out;
    DiffProperties(fieldsA, fieldsB, shown, out);
    DiffDescription(fieldsA.description, fieldsB.description, shown, out);
    DiffCells(gridA, CellsToCompare(fieldsA), gridB, CellsToCompare(fieldsB), shown, out);
    return out;
}

} // namespace kvmap
