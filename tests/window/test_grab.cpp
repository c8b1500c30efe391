// Mouse events through the platform layer: the press on the map image grabs
// the pointer, so the release lands there wherever the pointer is.
#include "WindowFixture.h"

using namespace kv;

TEST_F(WindowTest, EveryButtonGrabsThePointer) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(form->Ized, Qt::LeftButton);
        ClearMap();
        const QPoint inside(25, 25);
        const QPoint outside =
            form->Im->mapFrom(form.get(), QPoint(5, 150)); // over the left column
        QTest::mousePress(form->Im, button, {}, inside);
        EXPECT_TRUE(MouseHeld);
        QTest::mouseMove(form->Im, QPoint(-15, 25)); // less than a cell left: column 1
        QTest::mouseRelease(form->Im, button, {}, outside);
        EXPECT_FALSE(MouseHeld) << button;
        EXPECT_EQ(MapGrid[2][2].kind, KindZed);
        EXPECT_EQ(MapGrid[1][2].kind, KindZed) << button;
        // After the release, moving over the map paints nothing.
        QTest::mouseMove(form->Im, QPoint(65, 65));
        EXPECT_EQ(MapGrid[4][4].kind, KindNorm);
    }
}
