#include "platform/MemoText.h"

#include "model/Errors.h"
#include "platform/Cp1250.h"

#include <QFontDatabase>
#include <QTextLayout>
#include <algorithm>

using namespace kv;

// The old bitmap font gave each label of the stored layout just the room its
// text needs. Measured, Liberation Sans Narrow at 11 pixels keeps every such
// text inside its stored box with a pixel to spare and its line within the
// boxes' 13 pixels, at about the old font's capital height; wider sans serifs
// overrun "Rychlost:" or "Limit:" at that height. One fixed family, the same
// on every machine, and pixels, not points, so that the screen's resolution
// changes nothing. Where it is missing, the system's sans serif stands in at
// that size and the labels grow to their texts.
QFont WindowFont() {
    const QString family = QStringLiteral("Liberation Sans Narrow");
    QFont font(family);
    if (!QFontDatabase::hasFamily(family)) {
        font = QFont(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(11);
    return font;
}

namespace {
// LF, VT, FF and CR: the memo's layout breaks a line at each of them.
bool BreaksLine(char16_t c) {
    return c >= 0x0A && c <= 0x0D;
}
// Their control pictures, U+240A to U+240D.
constexpr char16_t PictureBase = 0x2400;
} // namespace

QString MemoLineText(std::string_view line) {
    QString text = FromCp1250(line);
    for (QChar& c : text) {
        if (BreaksLine(c.unicode())) {
            c = QChar(static_cast<char16_t>(PictureBase + c.unicode()));
        }
    }
    return text;
}

std::string MemoLineBytes(const QString& text) {
    std::string bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= PictureBase && BreaksLine(static_cast<char16_t>(c - PictureBase))) {
            bytes += ToCp1250(text.sliced(from, i - from));
            bytes += static_cast<char>(c - PictureBase);
            from = i + 1;
        }
    }
    return bytes + ToCp1250(text.sliced(from));
}

MemoLayout StoredMemoLayout() {
    MemoLayout memo;
    memo.font = WindowFont();
    memo.width = 107 - 2 * 4;
    memo.option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo.option.setTabStopDistance(80); // a text document's own
    return memo;
}

void AppendShownLines(TextLines& lines, const QString& paragraph, const MemoLayout& memo) {
    if (paragraph.isEmpty()) {
        lines.push_back({});
        return;
    }
    QTextLayout layout(paragraph, memo.font);
    layout.setTextOption(memo.option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(memo.width, 1));
        lines.push_back(MemoLineBytes(paragraph.mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();
}

TextLines ShownDescription(const TextLines& description, const MemoLayout& memo) {
    TextLines lines;
    for (const std::string_view line : description) {
        AppendShownLines(lines, MemoLineText(line), memo);
    }
    return lines;
}

namespace kv {

void CheckShowable(const MapFields& f) {
    const std::size_t description = f.description.bytes() + f.description.size();
    if (description > MaxShownDescription) {
        throw UserError("Mapu nelze zobrazit: popis ma " + std::to_string(description) +
                        " znaku, editor ukaze nejvyse " + std::to_string(MaxShownDescription) +
                        "!");
    }
}

} // namespace kv
