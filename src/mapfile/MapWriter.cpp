// The map file writer: the whole file is built in memory, so that a text that
// is no integer fails before the file is touched and the bytes go to disk in
// one write.
#include "mapfile/MapFile.h"

#include "Vypocet.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kv {

namespace {

constexpr std::string_view Crlf = "\r\n";

// The one routine that appends to the file being built.
void WriteText(std::string& out, std::string_view text) {
    out.append(text);
}

void WriteElement(std::string& out, std::string_view tag, std::string_view text) {
    WriteText(out, "<");
    WriteText(out, tag);
    WriteText(out, ">");
    WriteText(out, text);
    WriteText(out, "</");
    WriteText(out, tag);
    WriteText(out, ">\r\n");
}

// Cell lines are the bulk of a file: they are put together in a row buffer
// with fixed-size copies, and the row goes to the file in one piece.
constexpr std::size_t MaxCellLine = 96; // 81 with the longest id, name and count, + copy slack

template <std::size_t N> char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// Decimal digits two at a time, written from the last one backwards: ids and
// counts are most of the numbers.
char* PutUnsigned(char* p, std::uint64_t value) {
    static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    int digits = 1;
    for (std::uint64_t rest = value; rest >= 10; rest /= 10) {
        ++digits;
    }
    char* d = p + digits;
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--d = Pairs[pair + 1];
        *--d = Pairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--d = Pairs[pair + 1];
        *--d = Pairs[pair];
    } else {
        *--d = static_cast<char>('0' + value);
    }
    return p + digits;
}

char* PutNumber(char* p, std::int64_t value) {
    if (value < 0) {
        return std::to_chars(p, p + 24, value).ptr;
    }
    return PutUnsigned(p, static_cast<std::uint64_t>(value));
}

// The decimal text of the cell id, counted up from cell to cell along a row
// instead of formatted anew: ids are most of a file's numbers.
class IdText {
public:
    explicit IdText(std::int64_t id)
        : len_(static_cast<std::size_t>(PutNumber(text_, id) - text_)) {}
    void Next() {
        for (std::size_t i = len_; i-- > 0;) {
            if (text_[i] != '9') {
                ++text_[i];
                return;
            }
            text_[i] = '0';
        }
        text_[0] = '1'; // 9...9 became 10...0
        text_[len_++] = '0';
    }
    // Copies the whole buffer, a fixed-size move; what lies past the length
    // is overwritten next.
    char* PutInto(char* p) const {
        std::memcpy(p, text_, sizeof text_);
        return p + len_;
    }
    static constexpr std::size_t Size = 24;

private:
    char text_[Size] = {};
    std::size_t len_;
};

char* PutCell(char* p, const MapCell& cell, const IdText& id) {
    p = Put(p, "<fld><id>");
    p = id.PutInto(p);
    p = Put(p, "</id><t>");
    p = PutNumber(p, static_cast<int>(cell.kind) - 1);
    // The file keeps an army only where the editor would draw and count one.
    const bool army = cell.kind != KindZed && !cell.unitName.empty() && cell.unitCount != 0;
    if (!army) {
        return Put(p, "</t><u></u><c></c></fld>\r\n");
    }
    p = Put(p, "</t><u>");
    // A name's storage always holds its full capacity: copying all of it is
    // one fixed-size move, and the bytes past its length are overwritten next.
    const std::string_view name = cell.unitName.view();
    std::memcpy(p, name.data(), UnitName::Capacity);
    p += name.size();
    p = Put(p, "</u><c>");
    p = PutNumber(p, cell.unitCount);
    return Put(p, "</c></fld>\r\n");
}

} // namespace

std::string BuildMapFile(const MapFields& fields, const Grid& grid) {
    std::string out;
    std::size_t textBytes = fields.name.size() + fields.width.size() + fields.height.size() +
                            fields.speed.size() + fields.limit.size() + fields.author.size() +
                            fields.min.size() + fields.max.size();
    for (const auto& line : fields.description) {
        textBytes += line.size() + Crlf.size();
    }
    out.reserve(320 + textBytes);

    WriteText(out, "<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n");
    WriteText(out, "<world>\r\n");
    WriteElement(out, "name", fields.name);
    WriteElement(out, "width", fields.width);
    WriteElement(out, "height", fields.height);
    WriteElement(out, "speed", fields.speed);
    WriteElement(out, "limit", fields.limit);
    WriteText(out, "<description>");
    for (const auto& line : fields.description) {
        WriteText(out, line);
        WriteText(out, Crlf);
    }
    WriteText(out, "</description>\r\n");
    WriteElement(out, "author", fields.author);
    WriteElement(out, "min", fields.min);
    WriteElement(out, "max", fields.max);
    WriteText(out, "<class>0</class>\r\n");

    // The height is converted always, the width only when there is a row to
    // write it in. Sizes outside the grid write only what the grid holds; the
    // ids still use the width as given, so the file reads back to this map.
    const std::int32_t h = StrToInt(fields.height);
    if (h >= 1) {
        const std::int32_t w = StrToInt(fields.width);
        const int rows = std::min<std::int32_t>(h, GridMax);
        const int columns = std::clamp<std::int32_t>(w, 0, GridMax);
        // One allocation for the usual map; cell lines rarely exceed 64 bytes.
        out.reserve(out.size() +
                    static_cast<std::size_t>(rows) *
                        (static_cast<std::size_t>(columns) * 64 + Crlf.size()) +
                    16);
        char row[GridMax * MaxCellLine + 2];
        for (int y = 1; y <= rows; ++y) {
            char* p = row;
            IdText id(CellIdFor(w, 1, y));
            for (int x = 1; x <= columns; ++x, id.Next()) {
                p = PutCell(p, grid[x][y], id);
            }
            p = Put(p, "\r\n");
            WriteText(out, std::string_view(row, static_cast<std::size_t>(p - row)));
        }
    }
    WriteText(out, "</world>\r\n");
    return out;
}

} // namespace kv
