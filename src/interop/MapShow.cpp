#include "interop/MapShow.h"

#include "StatusTexts.h"
#include "mapfile/Cp1250Text.h"

#include <string>

namespace kvmap {

namespace {

void AppendQuoted(std::string& out, const TextShower& shown, std::string_view text) {
    out += '"';
    shown(out, text);
    out += '"';
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A cell's letter: its terrain name's first (n, b, s, z), a capital one when
// it holds an army.
char Letter(const kv::MapCell& cell) {
    if (cell.kind < kv::KindNorm || cell.kind > kv::KindZed) {
        return '?';
    }
    const char letter = KindName(cell.kind)[0];
    return HasArmy(cell) ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// The columns' letters as the status bar names them, one character each so
// that they stand over their columns: one that does not print (a control
// character, the no-break space) as a middle dot.
std::string ColumnLetters(int columns) {
    std::string out;
    for (int cx = 0; cx < columns; ++cx) {
        const std::string name = kv::StatusPositionText(cx, 0);
        const char16_t c = kv::Cp1250Char(static_cast<unsigned char>(name[0]));
        if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) {
            out += "\xC2\xB7"; // "·"
        } else {
            kv::AppendCp1250AsUtf8(out, name.substr(0, 1));
        }
    }
    return out;
}

} // namespace

void ShowMap(const kv::MapFields& fields, const kv::Grid& grid, const TextShower& shown,
             const LineSink& sink) {
    std::string line;
    for (const kv::PropertyText& p : kv::PropertyTexts) {
        line = p.key;
        line += ": ";
        AppendQuoted(line, shown, fields.*p.member);
        sink(line);
    }
    // Lines without their numbers: a line added shifts no other.
    sink("description: " + Counted(fields.description.size(), "line", "lines"));
    for (const std::string_view text : fields.description) {
        line = "  ";
        AppendQuoted(line, shown, text);
        sink(line);
    }

    const CellRange cells = CellsToCompare(fields);
    if (cells.columns <= 0 || cells.rows <= 0) {
        sink("cells: none");
    } else {
        sink("cells: " + std::to_string(cells.columns) + " \xC3\x97 " + std::to_string(cells.rows));
        sink("legend: n norm, b baz, s sk, z zed, a capital letter with an army, ? another kind");
        sink("   " + ColumnLetters(cells.columns));
        for (int y = 1; y <= cells.rows; ++y) {
            const std::string number = std::to_string(y - 1);
            line.assign(3 - number.size() - 1, ' ');
            line += number;
            line += ' ';
            for (int x = 1; x <= cells.columns; ++x) {
                line += Letter(grid[x][y]);
            }
            sink(line);
        }
    }

    // What the letters leave out, each cell on a line of its own.
    const auto eachCell = [&](auto&& visit) {
        for (int y = 1; y <= cells.rows; ++y) {
            for (int x = 1; x <= cells.columns; ++x) {
                visit(x, y, grid[x][y]);
            }
        }
    };
    const auto where = [&](int x, int y) {
        line = "  ";
        shown(line, kv::StatusPositionText(x - 1, y - 1));
    };
    std::size_t others = 0;
    std::size_t armies = 0;
    eachCell([&](int, int, const kv::MapCell& cell) {
        others += Letter(cell) == '?';
        armies += HasArmy(cell);
    });
    if (others > 0) {
        sink("cells of other kinds: " + std::to_string(others));
        eachCell([&](int x, int y, const kv::MapCell& cell) {
            if (Letter(cell) == '?') {
                where(x, y);
                line += " kind " + KindName(cell.kind);
                sink(line);
            }
        });
    }
    sink("armies: " + std::to_string(armies));
    eachCell([&](int x, int y, const kv::MapCell& cell) {
        if (HasArmy(cell)) {
            where(x, y);
            line += ": ";
            AppendArmy(line, grid, x, y, shown);
            sink(line);
        }
    });
}

} // namespace kvmap
