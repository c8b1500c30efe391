/*
 * Computes cell sizes and scroll positions from plain numbers and keeps no state. Both scroll
 * functions end in ClampScroll, so their results lie between 0 and maxScroll().
 */
#include "workspace/ViewMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

// Must stay ascending, as both searches stop at the first match.
constexpr std::array<int, 14> Steps = {2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64};

} // namespace

int ClampZoom(int cs) {
    return std::clamp(cs, MinZoom, MaxZoom);
}

int ZoomStepUp(int cs) {
    for (int step : Steps) {
        if (step > cs) {
            return step;
        }
    }
    return Steps.back();
}

int ZoomStepDown(int cs) {
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it) {
        if (*it < cs) {
            return *it;
        }
    }
    return Steps.front();
}

// Division rounds down so that whole cells fit: 30 x 20 cells in 700 x 500 give min(23, 25) = 23.
int FitZoom(int columns, int rows, int viewW, int viewH) {
    if (columns <= 0 || rows <= 0) {
        return ActualZoom;
    }
    return ClampZoom(std::min(viewW / columns, viewH / rows));
}

int ClampScroll(const Axis& axis, std::int64_t scroll) {
    return static_cast<int>(std::clamp<std::int64_t>(scroll, 0, axis.maxScroll()));
}

// From size 20 to 40, at scroll 100 and pointer 100, the point is cell 10, so the scroll becomes
// 400 - 100 = 300.
int ScrollKeepingPoint(const Axis& axis, int oldCs, int newCs, int newMapPx, int pointer) {
    // The map point under the pointer, in cells (fractional), at the old size.
    const double cells = static_cast<double>(axis.toMap(pointer)) / oldCs;
    Axis after = axis;
    after.mapPx = newMapPx;
    const auto wanted = static_cast<std::int64_t>(std::llround(cells * newCs)) - pointer;
    return ClampScroll(after, wanted);
}

int ScrollCentring(const Axis& axis, int mapPx) {
    return ClampScroll(axis, static_cast<std::int64_t>(mapPx) - axis.viewPx / 2);
}

} // namespace kv
