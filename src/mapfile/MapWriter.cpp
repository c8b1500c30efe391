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

void WriteElement(std::string& out, std::string_view tag, std::string_view text) {
    out.append("<");
    out.append(tag);
    out.append(">");
    out.append(text);
    out.append("</");
    out.append(tag);
    out.append(">\r\n");
}

// Cell lines are the bulk of a file: they are put together in a row buffer
// with fixed-size copies, and the row goes to the file in one piece.
constexpr std::size_t MaxCellLine = 96; // 81 with the longest id, name and count, + name-copy slack

template <std::size_t N> char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

char* PutNumber(char* p, std::int64_t value) {
    return std::to_chars(p, p + 24, value).ptr;
}

char* PutCell(char* p, const MapCell& cell, std::int64_t id) {
    p = Put(p, "<fld><id>");
    p = PutNumber(p, id);
    p = Put(p, "</id><t>");
    p = PutNumber(p, static_cast<int>(cell.kind) - 1);
    if (!ArmyWritten(cell)) {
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

WrittenCells CellsWritten(const MapFields& fields) {
    WrittenCells cells;
    const std::int32_t h = StrToInt(fields.height);
    if (h >= 1) {
        cells.width = StrToInt(fields.width);
        cells.rows = std::min<std::int32_t>(h, GridMax);
        cells.columns = std::clamp<std::int32_t>(cells.width, 0, GridMax);
    }
    return cells;
}

std::string BuildMapFile(const MapFields& fields, const Grid& grid) {
    std::string out;
    std::size_t textBytes = fields.name.size() + fields.width.size() + fields.height.size() +
                            fields.speed.size() + fields.limit.size() + fields.author.size() +
                            fields.min.size() + fields.max.size();
    textBytes += fields.description.bytes() + fields.description.size() * Crlf.size();
    out.reserve(320 + textBytes);

    out.append("<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n");
    out.append("<world>\r\n");
    WriteElement(out, "name", fields.name);
    WriteElement(out, "width", fields.width);
    WriteElement(out, "height", fields.height);
    WriteElement(out, "speed", fields.speed);
    WriteElement(out, "limit", fields.limit);
    out.append("<description>");
    fields.description.AppendEachEndedBy(out, Crlf);
    out.append("</description>\r\n");
    WriteElement(out, "author", fields.author);
    WriteElement(out, "min", fields.min);
    WriteElement(out, "max", fields.max);
    out.append("<class>0</class>\r\n");

    // Sizes outside the grid write only what the grid holds; the ids still use
    // the width as given, so the file reads back to this map.
    const auto [columns, rows, w] = CellsWritten(fields);
    if (rows > 0) {
        // One allocation for the usual map; cell lines rarely exceed 64 bytes.
        out.reserve(out.size() +
                    static_cast<std::size_t>(rows) *
                        (static_cast<std::size_t>(columns) * 64 + Crlf.size()) +
                    16);
        char row[GridMax * MaxCellLine + 2];
        for (int y = 1; y <= rows; ++y) {
            char* p = row;
            for (int x = 1; x <= columns; ++x) {
                p = PutCell(p, grid[x][y], CellIdFor(w, x, y));
            }
            p = Put(p, "\r\n");
            out.append(std::string_view(row, static_cast<std::size_t>(p - row)));
        }
    }
    out.append("</world>\r\n");
    return out;
}

} // namespace kv
