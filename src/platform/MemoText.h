// The description as the comment memo shows it, without a window: the window
// lists its memo's lines through this layout, and `kvmap normalize` lays out a
// map's description alike, so that both save the same lines.
#pragma once

#include "mapfile/MapFile.h"
#include "mapfile/TextLines.h"

#include <QFont>
#include <QString>
#include <QTextOption>
#include <cstddef>
#include <string>
#include <string_view>

// The window's font: Liberation Sans Narrow at 11 pixels, the size at which
// every label fits its stored box; the system's sans serif at that size where
// it is missing.
QFont WindowFont();

// A description line as the memo shows it, and back, byte for byte. Only CR LF
// separates the lines of a map file, so a line may hold a lone CR or LF, or a
// VT or FF, at each of which the memo would break it: the memo shows these
// four as their control pictures (U+240A to U+240D), which Windows-1250
// lacks, and they turn back into their bytes.
QString MemoLineText(std::string_view line);
std::string MemoLineBytes(const QString& text);

namespace kv {
// Throws UserError when the map's description is beyond MaxShownDescription.
void CheckShowable(const MapFields& fields);
} // namespace kv

// What decides where the memo breaks a paragraph into lines.
struct MemoLayout {
    QFont font;
    qreal width = 0; // of the text, in pixels
    QTextOption option;
};

// The stored window's memo: the window's font, the text 99 pixels wide (the
// memo's 107 without a frame, less the document's margin of 4 on each side),
// broken at word boundaries or, for a word longer than a line, anywhere; tab
// stops every 80 pixels.
MemoLayout StoredMemoLayout();

// Appends the lines the memo shows for one paragraph, one entry per shown
// line; an empty paragraph shows one empty line.
void AppendShownLines(kv::TextLines& lines, const QString& paragraph, const MemoLayout& memo);

// The lines a save writes once the memo holds `description`: each of its
// lines is a paragraph of the memo, wrapped as the memo shows it.
kv::TextLines ShownDescription(const kv::TextLines& description, const MemoLayout& memo);
