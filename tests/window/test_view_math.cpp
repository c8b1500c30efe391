// The map window's geometry, without a window: the zoom steps, the fit, the
// cell under a pixel, and the scroll that keeps the pointer's point in place.
#include "workspace/ViewMath.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(ViewMath, ZoomStepsStayWithinTheirRange) {
    EXPECT_EQ(ZoomStepUp(20), 24);
    EXPECT_EQ(ZoomStepDown(20), 16);
    EXPECT_EQ(ZoomStepUp(21), 24); // between steps: the next one that way
    EXPECT_EQ(ZoomStepDown(21), 20);
    EXPECT_EQ(ZoomStepUp(64), 64);
    EXPECT_EQ(ZoomStepDown(2), 2);
    EXPECT_EQ(ClampZoom(1), MinZoom);
    EXPECT_EQ(ClampZoom(1000), MaxZoom);
    // Fit: the largest size at which the map fits, held to the range.
    EXPECT_EQ(FitZoom(100, 100, 600, 400), 4);
    EXPECT_EQ(FitZoom(10, 5, 600, 400), 60);
    EXPECT_EQ(FitZoom(3, 3, 600, 400), MaxZoom);
    EXPECT_EQ(FitZoom(100, 100, 50, 50), MinZoom);
}

TEST(ViewMath, CellIndexIsFloorDivision) {
    EXPECT_EQ(CellIndexAt(0, 20), 0);
    EXPECT_EQ(CellIndexAt(19, 20), 0);
    EXPECT_EQ(CellIndexAt(20, 20), 1);
    EXPECT_EQ(CellIndexAt(-1, 20), -1); // left of the map is no cell of it
    EXPECT_EQ(CellIndexAt(-20, 20), -1);
    EXPECT_EQ(CellIndexAt(-21, 20), -2);
}

TEST(ViewMath, ASmallMapIsCentredAndDoesNotScroll) {
    const Axis axis{200, 600, 0};
    EXPECT_EQ(axis.maxScroll(), 0);
    EXPECT_EQ(axis.origin(), 200);
    EXPECT_EQ(axis.toMap(200), 0);
    EXPECT_EQ(ClampScroll(axis, 50), 0);
    const Axis large{2000, 600, 300};
    EXPECT_EQ(large.origin(), -300);
    EXPECT_EQ(ClampScroll(large, 5000), 1400);
    EXPECT_EQ(ClampScroll(large, -5), 0);
}

TEST(ViewMath, ZoomKeepsThePointUnderThePointer) {
    // A map of 100 cells; for each zoom change the map point under the
    // pointer, in cells, stays within half a pixel of where it was.
    struct Case {
        int scroll, oldCs, newCs, pointer;
    };
    for (const Case c : {Case{700, 20, 24, 333}, Case{700, 20, 16, 333}, Case{0, 20, 64, 10},
                         Case{500, 12, 8, 599}, Case{50, 8, 10, 100}}) {
        const Axis before{100 * c.oldCs, 600, c.scroll};
        const int scroll = ScrollKeepingPoint(before, c.oldCs, c.newCs, 100 * c.newCs, c.pointer);
        const Axis after{100 * c.newCs, 600, scroll};
        const double was = static_cast<double>(before.toMap(c.pointer)) / c.oldCs;
        const double is = static_cast<double>(after.toMap(c.pointer)) / c.newCs;
        EXPECT_NEAR(is, was, 0.5 / c.newCs + 1e-9) << c.scroll << " " << c.oldCs << "->" << c.newCs;
    }
    // At the map's edge the scroll is held: the top-left stays in view.
    const Axis top{2000, 600, 0};
    EXPECT_EQ(ScrollKeepingPoint(top, 20, 16, 1600, 100), 0);
    // Centring a map pixel, within the scroll's range.
    EXPECT_EQ(ScrollCentring(Axis{2000, 600, 0}, 1000), 700);
    EXPECT_EQ(ScrollCentring(Axis{2000, 600, 0}, 10), 0);
}
