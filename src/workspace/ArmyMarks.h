// How the map window shows armies: a colour per species, kept for the run, so
// that the same name always has the same colour and the first twelve names
// seen have twelve distinct ones; and what counts as an army on a cell.
#pragma once

#include "model/MapModel.h"

#include <QColor>
#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv {

// A cell holds an army when it has a species name or a count: either shows in
// the main window (the status bar, the army picture).
inline bool HasArmy(const MapCell& cell) {
    return !cell.unitName.empty() || cell.unitCount != 0;
}

class ArmyColours {
public:
    static constexpr int Distinct = 12;

    // The colour of a species (its Windows-1250 name). Names get colours in
    // the order they are first asked for: the first twelve from a palette of
    // distinct colours, later ones a hue of their own.
    QColor Of(std::string_view name);
    // Black or white, whichever reads better on `background`.
    static QColor TextOn(QColor background);
    // The letter shown on a species' mark: its first character, or "?" for
    // an army without a name.
    static QString Letter(std::string_view name);

private:
    std::unordered_map<std::string, int> index_;
};

} // namespace kv
