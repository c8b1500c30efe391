// The map window's geometry without a window: the zoom steps, where the map
// lies in the view, the cell under a point, and the scroll position that keeps
// a point of the map under the pointer while the zoom changes.
#pragma once

#include <cstdint>

namespace kv {

// Cell sizes of the map window, in pixels.
inline constexpr int MinZoom = 2;
inline constexpr int MaxZoom = 64;
inline constexpr int ActualZoom = 20; // the main window's start-up cell size

int ClampZoom(int cs);
// The next cell size up or down the steps (2, 3, 4, 6, 8, 10, 12, 16, 20, 24,
// 32, 40, 48, 64); a size between steps goes to the nearest step that way;
// beyond the ends it stays at the end.
int ZoomStepUp(int cs);
int ZoomStepDown(int cs);
// The largest cell size (within the steps' range) at which `columns` x `rows`
// cells fit in a view of `viewW` x `viewH` pixels.
int FitZoom(int columns, int rows, int viewW, int viewH);

// One axis of the view: the map's extent `mapPx` in pixels, the view's
// `viewPx`, the scroll position. A map smaller than the view is centred and
// does not scroll.
struct Axis {
    int mapPx = 0;
    int viewPx = 0;
    int scroll = 0;

    int maxScroll() const { return mapPx > viewPx ? mapPx - viewPx : 0; }
    // Where map pixel 0 lies in the view.
    int origin() const { return mapPx > viewPx ? -scroll : (viewPx - mapPx) / 2; }
    // The map pixel under view pixel `v` (may lie outside the map).
    int toMap(int v) const { return v - origin(); }
};

int ClampScroll(const Axis& axis, std::int64_t scroll);

// The scroll position after the cell size changes from `oldCs` to `newCs`
// with the pointer at view pixel `pointer`: the map's point under the pointer
// stays under it, as far as the map's edges allow. `axis` holds the old map
// extent and scroll; `newMapPx` is the map's extent at the new size.
int ScrollKeepingPoint(const Axis& axis, int oldCs, int newCs, int newMapPx, int pointer);

// The scroll position that puts the map pixel `mapPx` at the view's centre.
int ScrollCentring(const Axis& axis, int mapPx);

// The index of the cell holding map pixel `px` at cell size `cs`: floor
// division, so that a pixel left of the map is in no cell of it (-1, ...).
inline int CellIndexAt(int px, int cs) {
    return px >= 0 ? px / cs : -((-px + cs - 1) / cs);
}

} // namespace kv
