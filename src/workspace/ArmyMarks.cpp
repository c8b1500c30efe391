#include "workspace/ArmyMarks.h"

#include "platform/Cp1250.h"

#include <array>

namespace kv {

namespace {

// Twelve colours told apart at a glance, also on grass, mud and rock.
constexpr std::array<QRgb, ArmyColours::Distinct> Palette = {
    0xFFE6194B, 0xFF3CB44B, 0xFF4363D8, 0xFFF58231, 0xFF911EB4, 0xFF42D4F4,
    0xFFF032E6, 0xFFBFEF45, 0xFFFABED4, 0xFF469990, 0xFF9A6324, 0xFF000075,
};

} // namespace

QColor ArmyColours::Of(std::string_view name) {
    const auto [it, added] = index_.try_emplace(std::string(name), static_cast<int>(index_.size()));
    const int i = it->second;
    if (i < Distinct) {
        return QColor::fromRgb(Palette[static_cast<std::size_t>(i)]);
    }
    // Beyond the palette: hues spread by the golden angle.
    const int hue = static_cast<int>((static_cast<long long>(i) * 137) % 360);
    return QColor::fromHsv(hue, 200, 210);
}

QColor ArmyColours::TextOn(QColor background) {
    const int luma =
        (background.red() * 299 + background.green() * 587 + background.blue() * 114) / 1000;
    return luma > 140 ? QColor(Qt::black) : QColor(Qt::white);
}

QString ArmyColours::Letter(std::string_view name) {
    return name.empty() ? QStringLiteral("?") : FromCp1250(name.substr(0, 1));
}

} // namespace kv
