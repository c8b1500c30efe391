// The JSON form of a map. It holds exactly what the map's file holds, so that
// a save of the map read back from JSON gives the file byte for byte; what the
// file cannot hold (cells past the written rows and columns, armies the writer
// leaves out) is refused on the way in rather than lost without a word.
#include "interop/MapJson.h"

#include "interop/JsonValues.h"

#include "Vypocet.h"
#include "model/Excerpt.h"
#include "platform/Cp1250.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvmap {

namespace {

using namespace jsonvalues;

// The eight property texts (kv::PropertyTexts) are kept as texts: a size such
// as "$0A" or " 7" converts like "10" or "7" but must come back as it was.

constexpr std::array<const char*, 4> ArmyKeys = {"x", "y", "name", "count"};

// The part of the grid the map's file holds; a size the writer cannot
// convert is refused, by name.
kv::WrittenCells WrittenArea(const kv::MapFields& fields) {
    try {
        return kv::CellsWritten(fields);
    } catch (const kv::ConvertError& e) {
        // The height is converted first: a failure on its text is the height's.
        const char* key = e.text() == fields.height ? "height" : "width";
        Refuse(key, std::string(e.what()) + ", and the editor saves no map whose " + key +
                        " it cannot convert");
    }
}

// Hands the text on in pieces of some 64 KiB.
class Pieces {
public:
    explicit Pieces(const TextSink& sink) : sink_(sink) { text_.reserve(2 * Size); }
    std::string& text() { return text_; }
    // Called between the parts of the text.
    void Pass() {
        if (text_.size() >= Size) {
            Flush();
        }
    }
    void Flush() {
        if (!text_.empty()) {
            sink_(text_);
            text_.clear();
        }
    }

private:
    static constexpr std::size_t Size = std::size_t{1} << 16;
    const TextSink& sink_;
    std::string text_;
};

// A Windows-1250 text as a JSON string, handed on as it grows: one line may
// be most of a map file.
void AppendString(Pieces& pieces, std::string_view bytes) {
    const auto& forms = StringForms();
    std::string& out = pieces.text();
    out += '"';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += forms[static_cast<unsigned char>(bytes[i])];
        if (i % 4096 == 4095) {
            pieces.Pass();
        }
    }
    out += '"';
}

std::string Quoted(const std::string& bytes) {
    return "\"" + kv::Excerpt(bytes) + "\"";
}

// What the JSON of any map holds at most, beside its description's lines: the
// eight texts, 100 rows of 100 kinds, an army of four values in every cell.
constexpr std::size_t MaxValues = 200000;
constexpr std::size_t MaxCells = static_cast<std::size_t>(kv::GridMax) * kv::GridMax;

// A pass over the text that holds nothing, before the document is parsed and
// held: what no map can hold is refused here, so that a file of a few MiB
// cannot cost the parse many times its size. Counts the rows of "cells", the
// kinds of each row, the armies, the description's lines and every other
// value; syntax is left to the parser (the pass stops where it is lost).
// Returns where the description's array lies, when the pass saw all of the
// text and one "description" key.
struct DescriptionSpan {
    std::size_t begin = std::string_view::npos;
    std::size_t end = std::string_view::npos;
};

DescriptionSpan CheckBounds(std::string_view json) {
    DescriptionSpan span;
    int descriptionKeys = 0;
    enum class Role { Top, Description, Cells, Row, Armies, Other };
    struct Level {
        Role role;
        bool object;
        bool keyNext;
        std::size_t count;
    };
    std::vector<Level> levels;
    std::size_t values = 0;
    std::string_view key; // the last key of the top-level object
    constexpr std::size_t MaxDepth = 1000;
    const auto value = [&] {
        if (levels.empty()) {
            return;
        }
        Level& parent = levels.back();
        ++parent.count;
        // Rows, kinds, armies and lines are counted by their own bounds.
        if (parent.role != Role::Description && parent.role != Role::Cells &&
            parent.role != Role::Row && parent.role != Role::Armies && ++values > MaxValues) {
            // The key as a message shows keys; four bytes at most a character.
            const std::string_view start = key.substr(0, 4 * (kv::MaxQuotedChars + 1));
            Refuse(key.empty() ? std::string("the document")
                               : KeyText(QString::fromUtf8(start.data(),
                                                           static_cast<qsizetype>(start.size()))),
                   "more than " + std::to_string(MaxValues) +
                       " values beside the description's lines; no map holds so many");
        }
    };
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t start = i + 1;
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\') {
                    ++i;
                }
            }
            if (i >= json.size()) {
                return {};
            }
            if (!levels.empty() && levels.back().object && levels.back().keyNext) {
                levels.back().keyNext = false;
                if (levels.size() == 1) {
                    key = json.substr(start, i - start);
                    descriptionKeys += key == "description" ? 1 : 0;
                }
                continue;
            }
            value();
        } else if (c == '[' || c == '{') {
            value();
            Role role = Role::Other;
            const Role parent = levels.empty() ? Role::Other : levels.back().role;
            if (levels.empty()) {
                role = c == '{' ? Role::Top : Role::Other;
            } else if (c == '[' && parent == Role::Top) {
                role = key == "description" ? Role::Description
                       : key == "cells"     ? Role::Cells
                       : key == "armies"    ? Role::Armies
                                            : Role::Other;
            } else if (c == '[' && parent == Role::Cells) {
                role = Role::Row;
            }
            if (levels.size() == MaxDepth) {
                return {};
            }
            if (role == Role::Description) {
                span.begin = i;
            }
            levels.push_back({role, c == '{', c == '{', 0});
        } else if (c == ']' || c == '}') {
            if (levels.empty()) {
                return {};
            }
            const Level level = levels.back();
            levels.pop_back();
            const std::size_t n = level.count;
            if (level.role == Role::Cells && n > static_cast<std::size_t>(kv::GridMax)) {
                Refuse("cells", std::to_string(n) + " rows; a map has at most " +
                                    std::to_string(kv::GridMax));
            }
            if (level.role == Role::Row && n > static_cast<std::size_t>(kv::GridMax)) {
                Refuse("cells[" + std::to_string(levels.back().count - 1) + "]",
                       std::to_string(n) + " kinds; a row has at most " +
                           std::to_string(kv::GridMax));
            }
            if (level.role == Role::Armies && n > MaxCells) {
                Refuse("armies", std::to_string(n) + " armies; a map has at most " +
                                     std::to_string(MaxCells) + " cells, one army each");
            }
            // Each line ends in CR LF in the map's file.
            if (level.role == Role::Description && n > kv::MaxMapFileBytes / 2) {
                Refuse("description", std::to_string(n) + " lines; a map file holds at most " +
                                          std::to_string(kv::MaxMapFileBytes / 2));
            }
            if (level.role == Role::Description) {
                span.end = i + 1;
            }
        } else if (c == ',') {
            if (!levels.empty() && levels.back().object) {
                levels.back().keyNext = true;
            }
        } else if (c != ':' && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            // A number or a literal: one value, however long.
            value();
            while (i + 1 < json.size() && std::string_view("[]{},:\" \t\n\r").find(json[i + 1]) ==
                                              std::string_view::npos) {
                ++i;
            }
        }
    }
    if (!levels.empty() || descriptionKeys != 1 || span.end == std::string_view::npos) {
        return {};
    }
    return span;
}

// A description's lines read straight from the text, a line at a time: held
// whole, a description of millions of lines would cost the document some 16
// bytes a line. Only an array of strings is read so; `line` gets each line
// decoded, and false comes back (before any line) for anything else, which
// the parser then reads as it reads everything.
class DescriptionLines {
public:
    explicit DescriptionLines(std::string_view array) : array_(array) {}

    // Whether the array is one of strings alone, each valid JSON.
    bool Valid() const {
        return Each([](std::size_t, const QString&) {});
    }

    template <typename Line> bool Each(Line line) const {
        std::size_t i = 1; // past "["
        std::size_t n = 0;
        const auto space = [&] {
            while (i < array_.size() && (array_[i] == ' ' || array_[i] == '\t' ||
                                         array_[i] == '\n' || array_[i] == '\r')) {
                ++i;
            }
        };
        space();
        if (i < array_.size() && array_[i] == ']') {
            return i + 1 == array_.size();
        }
        for (;;) {
            space();
            if (i >= array_.size() || array_[i] != '"') {
                return false;
            }
            const std::size_t start = i;
            bool plain = true;
            for (++i; i < array_.size() && array_[i] != '"'; ++i) {
                const auto b = static_cast<unsigned char>(array_[i]);
                if (b == '\\') {
                    plain = false;
                    ++i;
                } else if (b < 0x20 || b >= 0x80) {
                    plain = false;
                }
            }
            if (i >= array_.size()) {
                return false;
            }
            ++i;
            const std::string_view quoted = array_.substr(start, i - start);
            if (plain) {
                line(n, QString::fromLatin1(quoted.data() + 1,
                                            static_cast<qsizetype>(quoted.size() - 2)));
            } else {
                // Escapes and UTF-8 exactly as the parser takes them.
                QJsonParseError error{};
                const QJsonDocument one = QJsonDocument::fromJson(
                    "[" + QByteArray(quoted.data(), static_cast<qsizetype>(quoted.size())) + "]",
                    &error);
                if (error.error != QJsonParseError::NoError) {
                    return false;
                }
                line(n, one.array().at(0).toString());
            }
            ++n;
            space();
            if (i < array_.size() && array_[i] == ',') {
                ++i;
                continue;
            }
            return i < array_.size() && array_[i] == ']' && i + 1 == array_.size();
        }
    }

private:
    std::string_view array_;
};

} // namespace

void CheckJsonForm(const kv::MapFields& fields) {
    WrittenArea(fields);
}

void WriteMapJson(const kv::MapFields& fields, const kv::Grid& grid, const TextSink& sink) {
    const kv::WrittenCells area = WrittenArea(fields);
    Pieces pieces(sink);
    std::string& out = pieces.text();
    out += "{\n";
    for (const kv::PropertyText& f : kv::PropertyTexts) {
        out += "    \"";
        out += f.key;
        out += "\": ";
        AppendString(pieces, fields.*f.member);
        out += ",\n";
    }

    out += "    \"description\": [";
    const char* separator = "\n        ";
    for (std::string_view line : fields.description) {
        out += separator;
        AppendString(pieces, line);
        separator = ",\n        ";
        pieces.Pass();
    }
    out += fields.description.empty() ? "],\n" : "\n    ],\n";

    // One row of the map on one line of the text.
    out += "    \"cells\": [";
    separator = "\n        ";
    for (int y = 1; y <= area.rows; ++y) {
        out += separator;
        out += "[";
        for (int x = 1; x <= area.columns; ++x) {
            if (x > 1) {
                out += ", ";
            }
            out += std::to_string(grid[x][y].kind);
        }
        out += "]";
        separator = ",\n        ";
        pieces.Pass();
    }
    out += area.rows == 0 ? "],\n" : "\n    ],\n";

    out += "    \"armies\": [";
    separator = "\n        ";
    bool anyArmy = false;
    for (int y = 1; y <= area.rows; ++y) {
        for (int x = 1; x <= area.columns; ++x) {
            const kv::MapCell& cell = grid[x][y];
            if (!kv::ArmyWritten(cell)) {
                continue;
            }
            anyArmy = true;
            out += separator;
            out +=
                "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"name\": ";
            AppendString(pieces, cell.unitName.view());
            out += ", \"count\": " + std::to_string(cell.unitCount) + "}";
            separator = ",\n        ";
        }
    }
    out += anyArmy ? "\n    ]\n" : "]\n";
    out += "}\n";
    pieces.Flush();
}

std::string MapToJson(const kv::MapFields& fields, const kv::Grid& grid) {
    std::string text;
    WriteMapJson(fields, grid, [&text](std::string_view piece) { text += piece; });
    return text;
}

void MapFromJson(std::string_view json, kv::MapFields& fields, kv::Grid& grid) {
    const DescriptionSpan span = CheckBounds(json);
    // The description's lines are read from the text itself when they are
    // plain strings; the parser gets the rest, an empty array in their place.
    std::optional<DescriptionLines> ownLines;
    QByteArray text;
    if (span.begin != std::string_view::npos) {
        DescriptionLines own(json.substr(span.begin, span.end - span.begin));
        if (own.Valid()) {
            ownLines = own;
            text.reserve(static_cast<qsizetype>(json.size() - (span.end - span.begin) + 2));
            text.append(json.data(), static_cast<qsizetype>(span.begin));
            text.append("[]");
            text.append(json.data() + span.end, static_cast<qsizetype>(json.size() - span.end));
        }
    }
    if (!ownLines) {
        // Parsed in place: the document keeps its own copy of what it holds.
        text = QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size()));
    }
    QJsonParseError parse{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (ownLines && (parse.error != QJsonParseError::NoError || !doc.isObject() ||
                     doc.object().value(QLatin1String("description")) != QJsonArray())) {
        // Not as the pass saw it: the parser reads all, and names the fault.
        ownLines.reset();
        doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &parse);
    }
    if (parse.error != QJsonParseError::NoError) {
        Refuse(Where(json, parse.offset), "not valid JSON: " + parse.errorString().toStdString());
    }
    if (!doc.isObject()) {
        Refuse("the document", std::string("a map is a JSON object, not ") +
                                   (doc.isArray() ? "an array" : "a single value"));
    }
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QString key = it.key();
        const bool known =
            key == "$schema" || key == "description" || key == "cells" || key == "armies" ||
            std::any_of(kv::PropertyTexts.begin(), kv::PropertyTexts.end(),
                        [&key](const kv::PropertyText& f) { return key == QLatin1String(f.key); });
        if (!known) {
            Refuse(KeyText(key), "no such key in a map (name, width, height, speed, limit, "
                                 "author, min, max, description, cells, armies)");
        }
    }

    fields = kv::MapFields{};
    for (const kv::PropertyText& f : kv::PropertyTexts) {
        fields.*f.member = Cp1250Text(top.value(QLatin1String(f.key)), f.key);
    }

    const auto addLine = [&fields](std::size_t i, const QJsonValue& value) {
        const std::string path = "description[" + std::to_string(i) + "]";
        const std::string line = Cp1250Text(value, path);
        // The file separates lines by CR LF, so one inside a line would come
        // back as two lines.
        if (line.find("\r\n") != std::string::npos) {
            Refuse(path, "a line holds a CR LF line break; give each line as its own string");
        }
        fields.description.push_back(line);
    };
    if (ownLines) {
        ownLines->Each([&](std::size_t i, const QString& line) { addLine(i, QJsonValue(line)); });
    } else {
        const QJsonValue description = top.value(QLatin1String("description"));
        Expect(description, QJsonValue::Array, "description", "an array of lines");
        const QJsonArray lines = description.toArray();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            addLine(static_cast<std::size_t>(i), lines.at(i));
        }
    }

    const kv::WrittenCells area = WrittenArea(fields);
    kv::ClearMap(grid);

    const QJsonValue cellsValue = top.value(QLatin1String("cells"));
    Expect(cellsValue, QJsonValue::Array, "cells", "an array of rows");
    const QJsonArray rows = cellsValue.toArray();
    if (rows.size() > kv::GridMax) {
        Refuse("cells", std::to_string(rows.size()) + " rows; a map has at most " +
                            std::to_string(kv::GridMax));
    }
    if (rows.size() != area.rows) {
        Refuse("cells", std::to_string(rows.size()) + " rows, but the height " +
                            Quoted(fields.height) + " saves " + std::to_string(area.rows));
    }
    for (int y = 1; y <= area.rows; ++y) {
        const std::string rowPath = "cells[" + std::to_string(y - 1) + "]";
        const QJsonValue rowValue = rows.at(y - 1);
        Expect(rowValue, QJsonValue::Array, rowPath, "an array of kinds");
        const QJsonArray row = rowValue.toArray();
        if (row.size() > kv::GridMax) {
            Refuse(rowPath, std::to_string(row.size()) + " kinds; a row has at most " +
                                std::to_string(kv::GridMax));
        }
        if (row.size() != area.columns) {
            Refuse(rowPath, std::to_string(row.size()) + " kinds, but the width " +
                                Quoted(fields.width) + " saves " + std::to_string(area.columns) +
                                " a row");
        }
        for (int x = 1; x <= area.columns; ++x) {
            const std::string path =
                rowPath + "[" + std::to_string(x - 1) + "] (" + Cell(x, y) + ")";
            grid[x][y].setKind(WholeNumber(row.at(x - 1), path, 0, 255));
        }
    }

    const QJsonValue armiesValue = top.value(QLatin1String("armies"));
    Expect(armiesValue, QJsonValue::Array, "armies", "an array of armies");
    const QJsonArray armies = armiesValue.toArray();
    // Which army, by its index, a cell already holds: -1 for none.
    std::array<std::array<int, kv::GridExtent>, kv::GridExtent> holder{};
    for (auto& column : holder) {
        column.fill(-1);
    }
    for (qsizetype i = 0; i < armies.size(); ++i) {
        const std::string path = "armies[" + std::to_string(i) + "]";
        const QJsonValue armyValue = armies.at(i);
        Expect(armyValue, QJsonValue::Object, path, "an object {x, y, name, count}");
        const QJsonObject army = armyValue.toObject();
        for (auto it = army.begin(); it != army.end(); ++it) {
            const QString key = it.key();
            if (std::none_of(ArmyKeys.begin(), ArmyKeys.end(),
                             [&key](const char* k) { return key == QLatin1String(k); })) {
                Refuse(path + "." + KeyText(key), "no such key in an army (x, y, name, count)");
            }
        }
        if (area.rows == 0 || area.columns == 0) {
            Refuse(path, "the map's file holds no cells at this size, and so no army");
        }
        const auto x = static_cast<int>(WholeNumber(army.value("x"), path + ".x", 1, area.columns));
        const auto y = static_cast<int>(WholeNumber(army.value("y"), path + ".y", 1, area.rows));
        const std::string name = Cp1250Text(army.value("name"), path + ".name");
        if (name.empty()) {
            Refuse(path + ".name", "empty; an army has a name");
        }
        if (name.size() > kv::UnitName::Capacity) {
            Refuse(path + ".name", std::to_string(name.size()) +
                                       " characters; an army's name has at most " +
                                       std::to_string(kv::UnitName::Capacity));
        }
        const std::int64_t count = WholeNumber(army.value("count"), path + ".count", 1, 0xFFFF);
        kv::MapCell& cell = grid[x][y];
        if (cell.kind == kv::KindZed) {
            Refuse(path, Cell(x, y) + " is zed (kind 4), where the map's file keeps no army");
        }
        if (holder[x][y] >= 0) {
            Refuse(path, Cell(x, y) + " already has an army, armies[" +
                             std::to_string(holder[x][y]) + "]");
        }
        holder[x][y] = static_cast<int>(i);
        cell.unitName = name;
        cell.setCount(count);
    }
}

} // namespace kvmap
