// The map window opened beside a fresh editor window for each test, its view
// 600 x 400 pixels, and the pointer's ways over it.
#pragma once

#include "WindowFixture.h"

#include "platform/FieldText.h"
#include "workspace/MapView.h"
#include "workspace/MapWindow.h"
#include "workspace/Workspace.h"

#include <QScreen>
#include <QWheelEvent>

inline void Move(QWidget* w, QPoint to, Qt::MouseButtons held = Qt::NoButton);

class MapWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->activateWindow();
        QTest::keyClick(form.get(), Qt::Key_F2);
        win = form->MapWorkspace().Window();
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        view = win->View();
        view->viewport()->resize(600, 400);
        win->resize(win->size() - win->centralWidget()->size() + QSize(600, 400));
        ASSERT_TRUE(WaitFor([&] { return view->viewport()->size() == QSize(600, 400); }));
    }

    // A map of `w` x `h` cells as the size fields give it.
    void Size(int w, int h) {
        SetFieldText(form->ComboX, std::to_string(w));
        SetFieldText(form->ComboY, std::to_string(h));
        form->RedrawMap();
    }
    QImage Shown() const {
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage ShownCell(int x, int y) const { return Shown().copy(view->CellRect(x, y)); }
    // What the screen shows of a cell: only what the window has repainted.
    QImage ScreenCell(int x, int y) const {
        QApplication::processEvents();
        const QRect r = view->CellRect(x, y).translated(view->viewport()->mapTo(win, QPoint(0, 0)));
        return win->screen()
            ->grabWindow(win->winId(), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QPoint Centre(int x, int y) const { return view->CellRect(x, y).center(); }
    void Wheel(QPoint at, int turn, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, turn),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    }
    // A press on one cell of the map window, a move to another, the release.
    void Stroke(QPoint from, QPoint to) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        Move(view->viewport(), to, Qt::LeftButton);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    }

    kv::MapWindow* win = nullptr;
    kv::MapView* view = nullptr;
};

// A pointer move straight to `w`, whichever window lies under the pointer.
inline void Move(QWidget* w, QPoint to, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline QPoint MainCentre(int x, int y) {
    return {(x - 1) * kv::CellSize + kv::CellSize / 2, (y - 1) * kv::CellSize + kv::CellSize / 2};
}
