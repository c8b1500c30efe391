#include "interop/MapDiff.h"

#include "StatusTexts.h"
#include "Vypocet.h"
#include "model/Errors.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace kvmap {

namespace {

constexpr std::string_view Arrow = " \xE2\x86\x92 "; // " → "
constexpr std::string_view Outside = "outside the map";

// Counts every difference, and makes the lines of the printed ones only.
class Lines {
public:
    Lines(const LineSink& sink, std::size_t max) : sink_(sink), max_(max) {}

    bool Full() const { return count_.printed >= max_; }

    // make(line) appends the difference's line to an empty string.
    template <class Make> void Add(const Make& make) {
        ++count_.differences;
        if (!Full()) {
            std::string line;
            make(line);
            sink_(line);
            ++count_.printed;
        }
    }

    // Differences past the printed ones, counted at once.
    void Count(std::uint64_t n) { count_.differences += n; }

    DiffCount& count() { return count_; }

private:
    const LineSink& sink_;
    std::size_t max_;
    DiffCount count_;
};

void AppendQuoted(std::string& out, const TextShower& shown, std::string_view text) {
    out += '"';
    shown(out, text);
    out += '"';
}

void DiffProperties(const kv::MapFields& a, const kv::MapFields& b, const TextShower& shown,
                    Lines& out) {
    for (const kv::PropertyText& p : kv::PropertyTexts) {
        const std::string& before = a.*p.member;
        const std::string& after = b.*p.member;
        if (before != after) {
            out.Add([&](std::string& line) {
                line += p.key;
                line += ": ";
                AppendQuoted(line, shown, before);
                line += Arrow;
                AppendQuoted(line, shown, after);
            });
        }
    }
}

// The lines between the common head and tail of both descriptions, each with
// a hash: a comparison costs one step unless the hashes agree, and then a step
// a byte. Every step counts against the alignment's budget.
class Middle {
public:
    Middle(const kv::TextLines& a, const kv::TextLines& b, std::size_t head, std::size_t n,
           std::size_t m)
        : a_(a), b_(b), head_(head), hashA_(Hashes(a, head, n)), hashB_(Hashes(b, head, m)) {}

    std::size_t n() const { return hashA_.size(); }
    std::size_t m() const { return hashB_.size(); }

    // Whether line i of A's middle equals line j of B's.
    bool Same(std::size_t i, std::size_t j) {
        ++steps_;
        if (hashA_[i] != hashB_[j]) {
            return false;
        }
        const std::string_view la = a_[head_ + i];
        steps_ += la.size();
        return la == b_[head_ + j];
    }

    std::uint64_t steps() const { return steps_; }

private:
    static std::vector<std::uint32_t> Hashes(const kv::TextLines& lines, std::size_t first,
                                             std::size_t count) {
        std::vector<std::uint32_t> out(count);
        const std::hash<std::string_view> hash;
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint32_t>(hash(lines[first + i]));
        }
        return out;
    }

    const kv::TextLines& a_;
    const kv::TextLines& b_;
    std::size_t head_;
    std::vector<std::uint32_t> hashA_;
    std::vector<std::uint32_t> hashB_;
    std::uint64_t steps_ = 0;
};

// The fewest removed and added lines between the middles (Myers' greedy
// algorithm), run from their ends: its furthest points then tell, for any
// point of a walk forward, how many edits the rest needs at least. The walk
// can so take the same alignment the longest common subsequence's table gave
// (a line kept where it can be, else removed before added) in O((N + M) D)
// steps and O(D^2) memory.
class Aligner {
public:
    explicit Aligner(Middle& middle) : mid_(middle), n_(long(middle.n())), m_(long(middle.m())) {}

    // False once past either limit.
    bool Run(const DiffLimits& limits) {
        for (long d = 0; d <= long(limits.alignedEdits); ++d) {
            // Diagonals of d's parity that lie within the middles.
            long lo = std::max(-d, -m_);
            lo += (d - lo) & 1;
            long hi = std::min(d, n_);
            hi -= (d - hi) & 1;
            first_.push_back(furthest_.size());
            low_.push_back(lo);
            for (long k = lo; k <= hi; k += 2) {
                // The diagonal's own start, (k, 0) or (0, -k), is |k| <= d away.
                long x = std::max(k, 0L);
                if (const std::int32_t* two = At(d - 2, k)) {
                    x = std::max(x, long{*two});
                }
                if (const std::int32_t* down = At(d - 1, k + 1); down && *down - (k + 1) < m_) {
                    x = std::max(x, long{*down});
                }
                if (const std::int32_t* right = At(d - 1, k - 1); right && *right < n_) {
                    x = std::max(x, long{*right} + 1);
                }
                long y = x - k;
                while (x < n_ && y < m_ &&
                       mid_.Same(std::size_t(n_ - 1 - x), std::size_t(m_ - 1 - y))) {
                    ++x;
                    ++y;
                }
                furthest_.push_back(static_cast<std::int32_t>(x));
                if (x == n_ && y == m_) {
                    distance_ = d;
                    return true;
                }
                if (mid_.steps() > limits.alignSteps) {
                    return false;
                }
            }
        }
        return false;
    }

    long distance() const { return distance_; }

    // Whether lines i.. of A's middle and j.. of B's differ by at most r
    // removed and added lines (r of the parity of their counts' sum).
    bool AtMost(long i, long j, long r) const {
        const long x = n_ - i;
        const std::int32_t* furthest = At(r, x - (m_ - j));
        return furthest != nullptr && x <= *furthest;
    }

private:
    // The furthest x on diagonal k within d edits of the end, when recorded.
    const std::int32_t* At(long d, long k) const {
        if (d < 0 || d >= long(first_.size()) || (k - low_[std::size_t(d)]) % 2 != 0 ||
            k < low_[std::size_t(d)]) {
            return nullptr;
        }
        const std::size_t end =
            std::size_t(d) + 1 < first_.size() ? first_[std::size_t(d) + 1] : furthest_.size();
        const std::size_t at = first_[std::size_t(d)] + std::size_t((k - low_[std::size_t(d)]) / 2);
        return at < end ? &furthest_[at] : nullptr;
    }

    Middle& mid_;
    long n_;
    long m_;
    long distance_ = -1;
    std::vector<std::int32_t> furthest_; // by edits, then diagonal; no map has 2^31 lines
    std::vector<std::size_t> first_;     // where each edit count's diagonals start
    std::vector<long> low_;              // each edit count's lowest diagonal
};

// One run of removed lines of A and added lines of B between kept ones: as
// many as pair up are changed lines.
void PrintRun(const kv::TextLines& a, std::size_t i, std::size_t removed, const kv::TextLines& b,
              std::size_t j, std::size_t added, const TextShower& shown, Lines& out) {
    const auto line = [](std::string& s, std::size_t k) {
        s += "description line ";
        s += std::to_string(k + 1);
    };
    const std::size_t paired = std::min(removed, added);
    const std::size_t total = std::max(removed, added);
    for (std::size_t p = 0; p < total; ++p) {
        if (out.Full()) {
            out.Count(total - p);
            return;
        }
        out.Add([&](std::string& s) {
            if (p < paired) {
                line(s, i + p);
                s += ": ";
                AppendQuoted(s, shown, a[i + p]);
                s += Arrow;
                AppendQuoted(s, shown, b[j + p]);
            } else if (p < removed) {
                line(s, i + p);
                s += " removed: ";
                AppendQuoted(s, shown, a[i + p]);
            } else {
                line(s, j + p);
                s += " added: ";
                AppendQuoted(s, shown, b[j + p]);
            }
        });
    }
}

void DiffDescription(const kv::TextLines& a, const kv::TextLines& b, const TextShower& shown,
                     const DiffLimits& limits, Lines& out) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t n = a.size() - head - tail;
    const std::size_t m = b.size() - head - tail;
    if (n == 0 || m == 0) {
        PrintRun(a, head, n, b, head, m, shown, out);
        return;
    }
    // Lines only one side has are edits each: past the limit, no search.
    const bool tooMany = std::max(n, m) - std::min(n, m) > limits.alignedEdits;
    Middle mid(a, b, head, tooMany ? 0 : n, tooMany ? 0 : m);
    Aligner aligner(mid);
    if (tooMany || !aligner.Run(limits)) {
        // Past the limits: every line between paired by position, still true,
        // though not the fewest changes.
        out.count().paired = true;
        PrintRun(a, head, n, b, head, m, shown, out);
        return;
    }
    long i = 0;
    long j = 0;
    long rest = aligner.distance();
    long runI = 0;
    long runJ = 0;
    const auto flush = [&] {
        if (i > runI || j > runJ) {
            PrintRun(a, head + std::size_t(runI), std::size_t(i - runI), b,
                     head + std::size_t(runJ), std::size_t(j - runJ), shown, out);
        }
    };
    const long ln = long(n);
    const long lm = long(m);
    while (i < ln || j < lm) {
        if (i < ln && j < lm && mid.Same(std::size_t(i), std::size_t(j))) {
            flush();
            runI = ++i;
            runJ = ++j;
        } else if (j == lm || (i < ln && aligner.AtMost(i + 1, j, rest - 1))) {
            ++i;
            --rest;
        } else {
            ++j;
            --rest;
        }
    }
    flush();
}

bool SameArmy(const kv::MapCell& a, const kv::MapCell& b) {
    return a.unitName == b.unitName && a.unitCount == b.unitCount;
}

// The lines of a rectangle's cells: the first and the last cell's names and
// the rectangle's size, or the one cell's name as before.
void AppendBlock(std::string& line, const CellBlock& block, const TextShower& shown) {
    shown(line, kv::StatusPositionText(block.x, block.y));
    if (block.columns > 1 || block.rows > 1) {
        line += " \xE2\x80\xA6 "; // " … "
        shown(line, kv::StatusPositionText(block.x + block.columns - 1, block.y + block.rows - 1));
        line += " (" + std::to_string(block.columns) + " \xC3\x97 " + std::to_string(block.rows) +
                ")"; // " × "
    }
}

// One side of a cell's army as a key: outside, or its name and count.
struct ArmySide {
    bool here = false;
    std::string name;
    std::uint16_t count = 0;
    auto operator<=>(const ArmySide&) const = default;
};

ArmySide SideOf(bool here, const kv::MapCell& cell) {
    return here ? ArmySide{true, cell.unitName.str(), cell.unitCount} : ArmySide{};
}

void DiffCells(const kv::Grid& a, CellRange inA, const kv::Grid& b, CellRange inB,
               const TextShower& shown, Lines& out) {
    const int rows = std::max(inA.rows, inB.rows);
    const int columns = std::max(inA.columns, inB.columns);
    const auto at = [columns](int x, int y) {
        return std::size_t(y - 1) * std::size_t(columns) + std::size_t(x - 1);
    };
    // Each cell's terrain change and army change as a number, the same for
    // cells changed the same way: terrain by the kinds (256 outside), armies
    // by the pairs of sides met so far.
    constexpr std::uint32_t OutsideKind = 256;
    std::vector<std::uint32_t> terrain(std::size_t(rows) * std::size_t(columns));
    std::vector<std::uint32_t> armies(terrain.size());
    std::map<std::pair<ArmySide, ArmySide>, std::uint32_t> armyChanges;
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            const bool hereA = x <= inA.columns && y <= inA.rows;
            const bool hereB = x <= inB.columns && y <= inB.rows;
            if (!hereA && !hereB) {
                continue;
            }
            const kv::MapCell& ca = a[x][y];
            const kv::MapCell& cb = b[x][y];
            if (!hereA || !hereB || ca.kind != cb.kind) {
                const std::uint32_t before = hereA ? ca.kind : OutsideKind;
                const std::uint32_t after = hereB ? cb.kind : OutsideKind;
                terrain[at(x, y)] = 1 + before * (OutsideKind + 1) + after;
            }
            if (hereA && hereB ? !SameArmy(ca, cb) : hereA ? HasArmy(ca) : HasArmy(cb)) {
                const auto key = std::make_pair(SideOf(hereA, ca), SideOf(hereB, cb));
                const auto known = armyChanges.try_emplace(
                    key, static_cast<std::uint32_t>(armyChanges.size() + 1));
                armies[at(x, y)] = known.first->second;
            }
        }
    }
    // Both kinds of rectangles by their first cell, terrain before army.
    struct Found {
        CellBlock block;
        bool army;
    };
    std::vector<Found> found;
    for (const CellBlock& block : GroupChanges(terrain, columns)) {
        found.push_back({block, false});
    }
    for (const CellBlock& block : GroupChanges(armies, columns)) {
        found.push_back({block, true});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& l, const Found& r) {
        return std::tie(l.block.y, l.block.x, l.army) < std::tie(r.block.y, r.block.x, r.army);
    });
    for (const Found& f : found) {
        const int x = f.block.x + 1;
        const int y = f.block.y + 1;
        const bool hereA = x <= inA.columns && y <= inA.rows;
        const bool hereB = x <= inB.columns && y <= inB.rows;
        if (!f.army) {
            out.Add([&](std::string& line) {
                AppendBlock(line, f.block, shown);
                line += ' ';
                line += hereA ? KindName(a[x][y].kind) : std::string(Outside);
                line += Arrow;
                line += hereB ? KindName(b[x][y].kind) : std::string(Outside);
            });
        } else {
            const auto army = [&](std::string& line, bool here, const kv::Grid& grid) {
                if (here) {
                    AppendArmy(line, grid, x, y, shown);
                } else {
                    line += Outside;
                }
            };
            out.Add([&](std::string& line) {
                line += "army at ";
                AppendBlock(line, f.block, shown);
                line += ": ";
                army(line, hereA, a);
                line += Arrow;
                army(line, hereB, b);
            });
        }
    }
}

} // namespace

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

void AppendArmy(std::string& out, const kv::Grid& grid, int x, int y, const TextShower& shown) {
    shown(out, kv::StatusArmyText(grid, x - 1, y - 1));
    const kv::MapCell& cell = grid[x][y];
    if (cell.unitName.empty() && cell.unitCount != 0) {
        out += " (" + std::to_string(cell.unitCount) + ")";
    }
}

bool HasArmy(const kv::MapCell& cell) {
    return !cell.unitName.empty() || cell.unitCount != 0;
}

std::vector<CellBlock> GroupChanges(const std::vector<std::uint32_t>& changes, int columns) {
    std::vector<CellBlock> blocks;
    if (columns <= 0) {
        return blocks;
    }
    const int rows = static_cast<int>(changes.size() / std::size_t(columns));
    const auto at = [columns](int x, int y) {
        return std::size_t(y) * std::size_t(columns) + std::size_t(x);
    };
    std::vector<bool> covered(changes.size());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const std::uint32_t change = changes[at(x, y)];
            if (change == 0 || covered[at(x, y)]) {
                continue;
            }
            const auto alike = [&](int cx, int cy) {
                return changes[at(cx, cy)] == change && !covered[at(cx, cy)];
            };
            // Wider and wider, each new column as far down as the one before
            // it reached.
            CellBlock best{x, y, 1, 1};
            int height = rows - y;
            for (int w = 1; x + w <= columns && alike(x + w - 1, y); ++w) {
                int h = 1;
                while (h < height && alike(x + w - 1, y + h)) {
                    ++h;
                }
                height = h;
                if (w * h >= best.columns * best.rows) {
                    best = {x, y, w, h};
                }
            }
            for (int cy = y; cy < y + best.rows; ++cy) {
                for (int cx = x; cx < x + best.columns; ++cx) {
                    covered[at(cx, cy)] = true;
                }
            }
            blocks.push_back(best);
        }
    }
    return blocks;
}

CellRange CellsToCompare(const kv::MapFields& fields) {
    // A size the writer cannot convert leaves the map no cells to compare.
    try {
        const kv::WrittenCells cells = kv::CellsWritten(fields);
        return {cells.columns, cells.rows};
    } catch (const kv::ConvertError&) {
        return {};
    }
}

DiffCount DiffMaps(const kv::MapFields& fieldsA, const kv::Grid& gridA,
                   const kv::MapFields& fieldsB, const kv::Grid& gridB, const TextShower& shown,
                   const LineSink& sink, const DiffLimits& limits) {
    Lines out(sink, limits.printed);
    DiffProperties(fieldsA, fieldsB, shown, out);
    DiffDescription(fieldsA.description, fieldsB.description, shown, limits, out);
    DiffCells(gridA, CellsToCompare(fieldsA), gridB, CellsToCompare(fieldsB), shown, out);
    return out.count();
}

} // namespace kvmap
