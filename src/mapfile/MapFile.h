// Map files: the writer and the reader, on the model and the property texts.
// The window and `kvmap` both use this.
#pragma once

#include "mapfile/TextLines.h"
#include "model/MapModel.h"

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The map's property texts as the window's fields hold them (Windows-1250
// bytes), and the description as the lines the memo shows.
struct MapFields {
    std::string name;          // Edit1
    std::string width = "10";  // ComboX
    std::string height = "10"; // ComboY
    std::string speed = "3";   // ComboBox2
    std::string limit = "4";   // ComboBox4
    std::string author;        // Edit2
    std::string min = "0";     // ComboBox5
    std::string max = "100";   // ComboBox6
    TextLines description;     // Memo1's displayed lines
};

// ---- Writer ----

// The whole file, byte for byte. Converts the height text, then (when the
// height is at least 1) the width text, and throws ConvertError before
// anything exists if either is not an integer. Sizes outside the grid write
// columns 1..min(W, 100) of rows 1..min(H, 100) (none when negative), with ids
// from W as given.
std::string BuildMapFile(const MapFields& fields, const Grid& grid);

// Writes the bytes to `path` safely: a temporary file created exclusively in
// the target's folder, written, flushed to disk and renamed over the target,
// which keeps its permission bits (and, where this process may, its owner and
// group). A symbolic link is saved through: the file it ends at is replaced.
// On any failure the temporary file is removed and the target stays byte for
// byte as it was; nothing is ever written in place. Throws FileError with the
// classic code of the call that failed (a folder that forbids new files gives
// "File access denied"), or UserError for a target that is no regular file or
// a loop of links. Paths are bytes, passed to the system unchanged.
void WriteFileSafely(const std::string& path, std::string_view bytes);

// ---- Reader ----

// Largest map file the reader takes in.
constexpr std::size_t MaxMapFileBytes = 64u * 1024u * 1024u;

// The whole file, opened for reading only and without blocking. Throws
// FileError, or UserError for a file over MaxMapFileBytes or one that is no
// regular file (a pipe, device or socket is refused before it is read).
std::string ReadFileBytes(const std::string& path);

// Applies file bytes the way the editor opens a map: ClearMap, empty the
// description, then the tag scanner and ApplyTag. Fields whose tag the bytes
// do not hold keep their text. A description value adds its lines split at
// CR LF (a final CR LF ends the last line; an empty value adds none). Cell
// data that falls outside the grid (before any width, with a width of 0, or an
// id past column or row 100) is ignored. Throws ConvertError at a value the
// integer conversion rejects; what was applied before stays in grid and fields.
void ApplyMapBytes(std::string_view bytes, Grid& grid, MapFields& fields);

// ---- Whole commands without the dialogs ----

// BuildMapFile, then WriteFileSafely. A map whose file would exceed
// MaxMapFileBytes, and so could not be opened again, is refused with a
// UserError before anything is written.
void SaveMapFile(const std::string& path, const MapFields& fields, const Grid& grid);
// ReadFileBytes, then ApplyMapBytes.
void LoadMapFile(const std::string& path, Grid& grid, MapFields& fields);

// ---- Checks for map makers (`kvmap check`) ----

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
