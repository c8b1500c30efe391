// The JSON form of a block of cells. It comes from the clipboard, where any
// text may lie, so the reader bounds the text before the parser holds it and
// checks every value before the block is trusted.
#include "interop/RegionJson.h"

#include "interop/JsonValues.h"

#include "mapfile/MapFile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kvmap {

namespace {

using namespace jsonvalues;

// The refusal text in CheckKind lists these keys by hand, so a key added here has to be added
// there too.
constexpr std::array<const char*, 6> RegionKeys = {"$schema", "kind",  "width",
                                                   "height",  "cells", "armies"};
constexpr std::array<const char*, 4> ArmyKeys = {"x", "y", "name", "count"};

// A block's JSON is some MiB at the most generous layout; what is far beyond
// it is refused before the parser holds it.
constexpr std::size_t MaxBytes = std::size_t{16} << 20;
// The largest block has some 100,000 keys and values (10,000 kinds, 10,000
// armies of four keys and four values); twice that is no block.
constexpr std::size_t MaxValues = 200000;

// A linear search with exact, case-sensitive comparison: "Width" is not "width". The lists are
// short enough that nothing faster is needed.
bool KeyIn(const QString& key, const auto& keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [&key](const char* k) { return key == QLatin1String(k); });
}

// A pass over the text that holds nothing: counts its strings, numbers,
// literals, arrays and objects. Syntax is left to the parser.
void CheckBounds(std::string_view json) {
    // The size is tested before the loop, so the pass below never runs over more than MaxBytes. A
    // text of exactly 16,777,216 bytes still goes through.
    if (json.size() > MaxBytes) {
        Refuse("the document", std::to_string(json.size()) + " bytes; a block's JSON has at most " +
                                   std::to_string(MaxBytes));
    }
    std::size_t values = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Separators and closing brackets add nothing, because an array or object was counted at
        // its opening bracket. So {"x": 1} counts 3: the object, the key and the number.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == ']' ||
            c == '}') {
            continue;
        }
        // The count goes up before the comparison, so the 200,000th value passes and the 200,001st
        // ends the pass at once, without reading the rest.
        if (++values > MaxValues) {
            Refuse("the document", "more than " + std::to_string(MaxValues) +
                                       " keys and values; no block of cells holds so many");
        }
        if (c == '"') {
            // Starts after the opening quote and stops with i on the closing one, which the outer
            // loop then steps over. A string that never closes runs to the end of the text and is
            // left for the parser to report.
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                // A backslash takes the next byte with it, so an escaped quote does not end the
                // string. If the backslash is the last byte, i goes past the end, which both loop
                // conditions tolerate because they compare with <.
                i += json[i] == '\\' ? 1 : 0;
            }
        } else if (c != '[' && c != '{') {
            // A number or a literal: one value, however long.
            while (i + 1 < json.size() && std::string_view("[]{},:\" \t\n\r").find(json[i + 1]) ==
                                              std::string_view::npos) {
                // Stops on the token's last byte, not on the delimiter, so that an opening bracket
                // or quote straight after it is still seen and counted by the outer loop.
                ++i;
            }
        }
    }
}

// CheckBounds has to run first: it is what limits the memory the parser can take for the tree it
// builds.
QJsonObject ParseObject(std::string_view json) {
    CheckBounds(json);
    QJsonParseError parse{};
    // Parsed in place: the document keeps its own copy of what it holds.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &parse);
    if (parse.error != QJsonParseError::NoError) {
        Refuse(Where(json, parse.offset), "not valid JSON: " + parse.errorString().toStdString());
    }
    if (!doc.isObject()) {
        Refuse("the document", std::string("a block of cells is a JSON object, not ") +
                                   (doc.isArray() ? "an array" : "a single value"));
    }
    // QJsonObject shares its data by reference count, so the returned object stays valid after the
    // document is gone.
    return doc.object();
}

// The kind comes first, so that other JSON, a map's above all, is told so
// rather than refused for its first unknown key.
void CheckKind(const QJsonObject& top) {
    // A missing key gives Undefined, which differs from a written null. Only the missing key gets
    // the message below; a null goes on to the type check.
    const QJsonValue kind = top.value(QLatin1String("kind"));
    const std::string expected = std::string("\"kind\": \"") + RegionKind + "\"";
    if (kind.isUndefined()) {
        // Both JSON forms have "cells", so "description" decides: it is not among RegionKeys and
        // no block can carry it.
        const bool map =
            top.contains(QLatin1String("cells")) && top.contains(QLatin1String("description"));
        Refuse("kind", map ? "missing; this is the JSON of a whole map, and a block of cells has " +
                                 expected
                           : "missing; a block of cells has " + expected);
    }
    Expect(kind, QJsonValue::String, "kind", "a string");
    if (kind.toString() != QLatin1String(RegionKind)) {
        Refuse("kind", "\"" + KeyText(kind.toString()) + "\"; a block of cells has " + expected);
    }
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (!KeyIn(it.key(), RegionKeys)) {
            Refuse(KeyText(it.key()), "no such key in a block of cells ($schema, kind, width, "
                                      "height, cells, armies)");
        }
    }
    // Optional, and only its type is checked; the text itself is not used.
    if (top.contains(QLatin1String("$schema"))) {
        Expect(top.value(QLatin1String("$schema")), QJsonValue::String, "$schema", "a string");
    }
}

// Needs region.width, region.height and region.cells set beforehand, and fills in only the kind of
// each cell.
void ReadCells(const QJsonValue& value, kv::Region& region) {
    Expect(value, QJsonValue::Array, "cells", "an array of rows");
    const QJsonArray rows = value.toArray();
    // The exact match here, and the one for each row below, keeps every rows.at(y) and row.at(x)
    // inside its array.
    if (rows.size() != region.height) {
        Refuse("cells", std::to_string(rows.size()) + " rows, but the height is " +
                            std::to_string(region.height));
    }
    for (int y = 0; y < region.height; ++y) {
        const std::string rowPath = "cells[" + std::to_string(y) + "]";
        const QJsonValue rowValue = rows.at(y);
        Expect(rowValue, QJsonValue::Array, rowPath, "an array of kinds");
        const QJsonArray row = rowValue.toArray();
        if (row.size() != region.width) {
            Refuse(rowPath, std::to_string(row.size()) + " kinds, but the width is " +
                                std::to_string(region.width));
        }
        for (int x = 0; x < region.width; ++x) {
            // The path gives the place twice: as JSON indices, row first from 0, and as a cell,
            // column first from 1. For x = 2, y = 0 that is cells[0][2] with Cell(3, 1).
            const std::string path =
                rowPath + "[" + std::to_string(x) + "] (" + Cell(x + 1, y + 1) + ")";
            region.at(x, y).setKind(WholeNumber(row.at(x), path, 0, 255));
        }
    }
}

// Runs after ReadCells, because the zed test below reads the kinds already stored.
void ReadArmies(const QJsonValue& value, kv::Region& region) {
    Expect(value, QJsonValue::Array, "armies", "an array of armies");
    const QJsonArray armies = value.toArray();
    // Which army, by its index, a cell already holds: -1 for none.
    std::vector<int> holder(region.cells.size(), -1);
    for (qsizetype i = 0; i < armies.size(); ++i) {
        const std::string path = "armies[" + std::to_string(i) + "]";
        const QJsonValue armyValue = armies.at(i);
        Expect(armyValue, QJsonValue::Object, path, "an object {x, y, name, count}");
        const QJsonObject army = armyValue.toObject();
        for (auto it = army.begin(); it != army.end(); ++it) {
            if (!KeyIn(it.key(), ArmyKeys)) {
                Refuse(path + "." + KeyText(it.key()),
                       "no such key in an army (x, y, name, count)");
            }
        }
        // The upper bound is this block's own width, not RegionMax, which keeps the at(x - 1, y -
        // 1) below inside the block.
        const auto x = static_cast<int>(
            WholeNumber(army.value(QLatin1String("x")), path + ".x", 1, region.width));
        const auto y = static_cast<int>(
            WholeNumber(army.value(QLatin1String("y")), path + ".y", 1, region.height));
        const std::string name = Cp1250Text(army.value(QLatin1String("name")), path + ".name");
        if (name.empty()) {
            Refuse(path + ".name", "empty; an army has a name");
        }
        // The name is already in Windows-1250, one byte a character, so size() counts characters.
        // A name that is too long is refused, not shortened.
        if (name.size() > kv::UnitName::Capacity) {
            Refuse(path + ".name", std::to_string(name.size()) +
                                       " characters; an army's name has at most " +
                                       std::to_string(kv::UnitName::Capacity));
        }
        const std::int64_t count =
            WholeNumber(army.value(QLatin1String("count")), path + ".count", 1, 0xFFFF);
        kv::MapCell& cell = region.at(x - 1, y - 1);
        if (cell.kind == kv::KindZed) {
            Refuse(path, Cell(x, y) + " is zed (kind 4), which holds no army");
        }
        // Row by row from 0: in a block 5 wide, x = 3, y = 2 gives 1 * 5 + 2 = 7.
        int& held = holder[static_cast<std::size_t>(y - 1) * region.width + (x - 1)];
        // Army 0 is a real holder, so the test is >= 0 and not a test for nonzero.
        if (held >= 0) {
            Refuse(path, Cell(x, y) + " already has an army, armies[" + std::to_string(held) + "]");
        }
        // The cast loses nothing: each army accepted so far took a cell of its own, so i is below
        // the number of cells.
        held = static_cast<int>(i);
        cell.unitName = name;
        cell.setCount(count);
    }
}

} // namespace

std::string RegionToJson(const kv::Region& region) {
    const auto checkSize = [](const char* key, int size) {
        if (size < 1 || size > kv::RegionMax) {
            Refuse(key, std::to_string(size) + " is out of range (1 to " +
                            std::to_string(kv::RegionMax) + ")");
        }
    };
    checkSize("width", region.width);
    checkSize("height", region.height);
    // Both sides are known to be positive by now, so the product is the true cell count, and the
    // at() calls below find a cell for each x and y.
    if (region.cells.size() != static_cast<std::size_t>(region.width) * region.height) {
        Refuse("cells", std::to_string(region.cells.size()) + " cells for a block of " +
                            std::to_string(region.width) + " x " + std::to_string(region.height));
    }
    std::string out = "{\n    \"kind\": \"";
    out += RegionKind;
    out += "\",\n    \"width\": " + std::to_string(region.width) +
           ",\n    \"height\": " + std::to_string(region.height) + ",\n    \"cells\": [";
    for (int y = 0; y < region.height; ++y) {
        out += y == 0 ? "\n        [" : ",\n        [";
        for (int x = 0; x < region.width; ++x) {
            out += x == 0 ? "" : ", ";
            out += std::to_string(region.at(x, y).kind);
        }
        out += "]";
    }
    out += "\n    ],\n    \"armies\": [";
    bool anyArmy = false;
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) {
            const kv::MapCell& cell = region.at(x, y);
            if (!kv::ArmyWritten(cell)) {
                continue;
            }
            // The comma goes before each army but the first, since it is not known in advance
            // whether another will follow.
            out += anyArmy ? ",\n        " : "\n        ";
            anyArmy = true;
            // Loop positions count from 0 and the JSON from 1, the reverse of the subtraction in
            // ReadArmies.
            out += "{\"x\": " + std::to_string(x + 1) + ", \"y\": " + std::to_string(y + 1) +
                   ", \"name\": " + QuotedString(cell.unitName.view()) +
                   ", \"count\": " + std::to_string(cell.unitCount) + "}";
        }
    }
    // With no army written the list closes on the same line, as "armies": [].
    out += anyArmy ? "\n    ]\n}\n" : "]\n}\n";
    return out;
}

kv::Region RegionFromJson(std::string_view json) {
    const QJsonObject top = ParseObject(json);
    CheckKind(top);
    kv::Region region;
    region.width =
        static_cast<int>(WholeNumber(top.value(QLatin1String("width")), "width", 1, kv::RegionMax));
    region.height = static_cast<int>(
        WholeNumber(top.value(QLatin1String("height")), "height", 1, kv::RegionMax));
    // Every cell starts as a default MapCell, so those that no entry in "armies" names keep the
    // default name and count. The size must be set before this, and the cells must exist before
    // ReadCells and ReadArmies write into them.
    region.cells.assign(static_cast<std::size_t>(region.width) * region.height, kv::MapCell{});
    ReadCells(top.value(QLatin1String("cells")), region);
    ReadArmies(top.value(QLatin1String("armies")), region);
    return region;
}

} // namespace kvmap
