// Checks for map makers (`kvmap check`): what the editor would ignore, cut,
// drop or refuse in a map file, and the escaping that makes file bytes safe
// to print.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct MapFinding {
    std::size_t line;    // line of the file (from 1); 0 when it concerns the map as a whole
    std::string message; // plain English, bytes of the file quoted and escaped
};

// Bytes a terminal would act on rather than show: the control characters, and
// the five bytes Windows-1250 leaves undefined, which decode to the control
// characters of the same number.
bool IsControlByte(unsigned char b);
// Map bytes made printable for a terminal or a message: control bytes as \r,
// \n, \t or \xHH, and a backslash as \\, so that every escape reads one way.
void AppendEscaped(std::string& out, std::string_view bytes);
// One byte in that form, whatever byte it is.
void AppendEscapedByte(std::string& out, unsigned char b);

// At most this many findings are listed per file; any more are only counted.
constexpr std::size_t MaxMapFindings = 100;

// Reads the bytes exactly as ApplyMapBytes does, into a grid and fields of its
// own, and lists, in file order, what the editor would ignore, cut, drop or
// refuse: the first MaxMapFindings of it, with the number of further findings
// in *omitted when given. A value the integer conversion rejects ends the
// list, as it ends the editor's read. Messages escape the control bytes of
// the file (\r, \n, \t, \xHH, a backslash as \\). The editor's own path
// does not pay for these checks.
std::vector<MapFinding> CheckMapBytes(std::string_view bytes, std::size_t* omitted = nullptr);

} // namespace kv
