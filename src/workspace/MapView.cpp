/*
 * Shows the map in a scrolling viewport and turns pointer, wheel and key input into zooming,
 * panning, region tool calls and painting strokes. Viewport pixels become map pixels by
 * subtracting MapOrigin, and map pixels become 1-based cells; the origin is worked out on request
 * from size, zoom and scroll bars. A press becomes a pan, a tool's shape or a stroke, tried in
 * that order, and pan_, toolHeld_ and stroke_ then steer the moves and the release. Painting puts
 * down the canvas first, then the hover and flash marks, then the tools' drawing.
 */
#include "workspace/MapView.h"

#include "StatusTexts.h"
#include "editor/Guarded.h"
#include "platform/Cp1250.h"
#include "workspace/RegionTools.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace kv {

template <class F> void MapView::Guard(F&& handler) {
    Guarded(window(), std::forward<F>(handler));
}

MapView::MapView(MapHost& host, MapCanvas& canvas, QWidget* parent)
    : QAbstractScrollArea(parent), host_(host), canvas_(canvas) {
    setObjectName(QStringLiteral("MapView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Moves must arrive with no button held too: the hover outline, the status bar cell and a
    // floating paste follow them.
    viewport()->setMouseTracking(true);
    // Qt then clears nothing before a paint, so paintEvent has to fill all of the region it is
    // given, beyond the map as well.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    flashTimer_.setInterval(120);
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        if (--flashTicks_ <= 0) {
            flashTimer_.stop();
        }
        // The rectangle is worked out again at each tick, so the flash stays with its cell when
        // the view scrolls or zooms meanwhile.
        viewport()->update(CellRect(flash_.x, flash_.y).adjusted(-3, -3, 3, 3));
    });
    tools_ = new RegionTools(host_, *this, canvas_.Colours());
    connect(this, &MapView::ViewMoved, tools_, &RegionTools::ViewChanged);
    // The size comes first, as the scroll ranges are computed from columns_ and rows_.
    ReadSize();
    UpdateScrollBars();
}

// Built from the current zoom, viewport and scroll value at each call. A caller that changes one
// of these and still needs the old geometry must take the axis beforehand, as SetZoom does.
Axis MapView::HAxis() const {
    return {columns_ * zoom_, viewport()->width(), horizontalScrollBar()->value()};
}

Axis MapView::VAxis() const {
    return {rows_ * zoom_, viewport()->height(), verticalScrollBar()->value()};
}

QPoint MapView::MapOrigin() const {
    return {HAxis().origin(), VAxis().origin()};
}

// The viewport moved into map pixels and cut to the map. With the origin at (-100, 0) and a
// viewport 300 wide, it covers map pixels 100 to 399 across, or fewer if the map ends sooner.
QRect MapView::VisibleMapRect() const {
    const QPoint o = MapOrigin();
    return QRect(-o, viewport()->size()) & QRect(0, 0, columns_ * zoom_, rows_ * zoom_);
}

PointerPixel MapView::MapPixel(QPoint viewPixel) const {
    const QPoint o = MapOrigin();
    return {viewPixel.x() - o.x(), viewPixel.y() - o.y()};
}

std::optional<CellPos> MapView::CellAt(QPoint viewPixel) const {
    const PointerPixel p = MapPixel(viewPixel);
    const int ci = CellIndexAt(p.x, zoom_);
    const int ri = CellIndexAt(p.y, zoom_);
    if (ci < 0 || ri < 0 || ci >= columns_ || ri >= rows_) {
        return std::nullopt;
    }
    return CellPos{ci + 1, ri + 1};
}

// Unlike CellAt this does not check the map's bounds, so a drag can be followed past the edge. The
// result must not index the grid unchecked.
CellPos MapView::AnyCellAt(QPoint viewPixel) const {
    const PointerPixel p = MapPixel(viewPixel);
    return {CellIndexAt(p.x, zoom_) + 1, CellIndexAt(p.y, zoom_) + 1};
}

std::optional<CellPos> MapView::PointerCell() const {
    return hover_;
}

// The inverse of the pixel-to-cell step: at zoom 20, column 3 starts 40 pixels right of the
// origin. Cells off the map get a rectangle too.
QRect MapView::CellRect(int x, int y) const {
    const QPoint o = MapOrigin();
    return {o.x() + (x - 1) * zoom_, o.y() + (y - 1) * zoom_, zoom_, zoom_};
}

// Has to run after a change of zoom, map size or viewport size. An arrow click moves one cell, and
// the page step is kept at 1 or more even for an empty viewport.
void MapView::UpdateScrollBars() {
    const Axis h = HAxis();
    const Axis v = VAxis();
    horizontalScrollBar()->setRange(0, h.maxScroll());
    horizontalScrollBar()->setPageStep(std::max(1, h.viewPx));
    horizontalScrollBar()->setSingleStep(zoom_);
    verticalScrollBar()->setRange(0, v.maxScroll());
    verticalScrollBar()->setPageStep(std::max(1, v.viewPx));
    verticalScrollBar()->setSingleStep(zoom_);
}

// Keeps the last good size both when the host throws and when it gives none, so half-typed size
// fields do not blank the view. The scroll bars are left to the caller.
void MapView::ReadSize() {
    std::optional<MapSize> size;
    try {
        size = host_.size();
    } catch (...) {
        return; // a size text that is no number: the map stays as shown
    }
    if (size) {
        columns_ = size->columns();
        rows_ = size->rows();
    }
}

void MapView::SetZoom(int cs, QPoint pointer) {
    cs = ClampZoom(cs);
    if (cs == zoom_) {
        return;
    }
    // Both targets are computed before zoom_ changes, because the axes must still describe the old
    // cell size.
    const int h = ScrollKeepingPoint(HAxis(), zoom_, cs, columns_ * cs, pointer.x());
    const int v = ScrollKeepingPoint(VAxis(), zoom_, cs, rows_ * cs, pointer.y());
    zoom_ = cs;
    // While this is set, scrollContentsBy ignores the bars: shifting pixels of the old cell size
    // would be useless, and ViewMoved would go out with only one axis in place. The ranges are set
    // before the values, since a scroll bar clamps a value to its current range.
    zooming_ = true;
    UpdateScrollBars();
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
    zooming_ = false;
    // Dropped without a repaint of its cell, as the whole viewport is repainted below.
    hover_.reset();
    HoverUnderPointer();
    viewport()->update();
    emit ViewMoved();
}

void MapView::ZoomIn() {
    SetZoom(ZoomStepUp(zoom_), viewport()->rect().center());
}

void MapView::ZoomOut() {
    SetZoom(ZoomStepDown(zoom_), viewport()->rect().center());
}

void MapView::FitMap() {
    SetZoom(FitZoom(columns_, rows_, viewport()->width(), viewport()->height()),
            viewport()->rect().center());
}

void MapView::ActualSize() {
    SetZoom(ActualZoom, viewport()->rect().center());
}

void MapView::SetGridLines(bool on) {
    gridLines_ = on;
    viewport()->update();
}

// The scroll bars clamp the values, so a point near the map's edge ends up as close to the centre
// as the range allows.
void MapView::CentreOnMapPixel(QPoint mapPixel) {
    horizontalScrollBar()->setValue(ScrollCentring(HAxis(), mapPixel.x()));
    verticalScrollBar()->setValue(ScrollCentring(VAxis(), mapPixel.y()));
}

// Aims at the middle of the cell: at zoom 20, cell (3, 1) gives map pixel (50, 10).
void MapView::CentreOnCell(int x, int y) {
    CentreOnMapPixel({(x - 1) * zoom_ + zoom_ / 2, (y - 1) * zoom_ + zoom_ / 2});
}

void MapView::FlashCell(int x, int y) {
    // Clears a flash that may still be showing on the previous cell, before flash_ forgets where
    // it was.
    viewport()->update(CellRect(flash_.x, flash_.y).adjusted(-3, -3, 3, 3));
    flash_ = {x, y};
    flashTicks_ = 8;
    flashTimer_.start();
    viewport()->update(CellRect(x, y).adjusted(-3, -3, 3, 3));
}

// The cell must be on the map, as the grid is indexed with no check. The grid counts from 1, while
// the position text takes indices from 0.
QString MapView::CellToolTip(int x, int y) const {
    QString text = QString::fromUtf8("sloupec %1, řádek %2 (%3)")
                       .arg(x)
                       .arg(y)
                       .arg(FromCp1250(StatusPositionText(x - 1, y - 1)));
    const MapCell& cell = MapGrid[x][y];
    if (HasArmy(cell)) {
        // The name is filled in last, so a percent sign with a digit in it is not taken for a
        // place to fill.
        text += QString::fromUtf8(" – %1 × %2")
                    .arg(cell.unitCount)
                    .arg(FromCp1250(cell.unitName.view()));
    }
    return text;
}

void MapView::CellsChanged(const std::vector<CellPos>& cells) {
    for (const CellPos& c : cells) {
        if (c.x >= 1 && c.y >= 1 && c.x <= columns_ && c.y <= rows_) {
            viewport()->update(CellRect(c.x, c.y));
        }
    }
}

// The size and scroll bars are brought up to date before the tools hear of the change, so that
// they find the new geometry. A size change also emits ViewMoved, even if the scroll position
// stays the same.
void MapView::MapChanged() {
    const int columns = columns_;
    const int rows = rows_;
    ReadSize();
    if (columns != columns_ || rows != rows_) {
        UpdateScrollBars();
        emit ViewMoved();
    }
    tools_->MapChanged();
    viewport()->update();
}

namespace {

// The window's own image when the painter draws straight into it (Qt's raster
// engine, one device pixel a pixel, 32 bits, moved but not scaled), and where
// the widget lies in it: the view is drawn there, with no copy of it through a
// buffer. Nothing otherwise.
QImage* WindowImage(QPainter& p, QPoint& offset) {
    QPaintEngine* engine = p.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return nullptr;
    }
    QPaintDevice* device = engine->paintDevice();
    // The device type is what makes the cast to QImage below valid.
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    const QTransform t = p.deviceTransform();
    // All three formats take 4 bytes a pixel, which paintEvent's address arithmetic relies on.
    const bool opaque32 = image->format() == QImage::Format_RGB32 ||
                          image->format() == QImage::Format_ARGB32_Premultiplied ||
                          image->format() == QImage::Format_ARGB32;
    if (t.type() > QTransform::TxTranslate || image->devicePixelRatio() != 1.0 || !opaque32) {
        return nullptr;
    }
    offset = QPoint(qRound(t.dx()), qRound(t.dy()));
    return image;
}

} // namespace

// The direct path writes past the painter and its clipping, so it goes through the region's
// rectangles itself. The marks and tools go through the painter afterwards and thus lie on top.
void MapView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QPoint origin = MapOrigin();
    QPoint offset;
    if (QImage* window = WindowImage(p, offset)) {
        for (const QRect& r : event->region()) {
            // The cut to the image's bounds keeps the raw pointer below within its memory.
            const QRect d = r.translated(offset) & window->rect();
            if (d.isEmpty()) {
                continue;
            }
            // Every pixel drawn is opaque: the same in any of the 32-bit forms.
            QImage part(window->bits() + static_cast<qsizetype>(d.y()) * window->bytesPerLine() +
                            static_cast<qsizetype>(d.x()) * 4,
                        d.width(), d.height(), window->bytesPerLine(), QImage::Format_RGB32);
            // From image to viewport to map pixels: with the view at (10, 30) in the window and
            // the origin at (-100, 0), a part starting at image pixel (10, 30) draws from map
            // pixel (100, 0).
            canvas_.Draw(part, d.topLeft() - offset - origin, zoom_, MapGrid, columns_, rows_,
                         gridLines_);
        }
    } else {
        DrawThroughBuffer(p, event->region(), origin);
    }
    DrawMarks(p);
    tools_->Draw(p, event->region());
}

void MapView::DrawThroughBuffer(QPainter& p, const QRegion& region, QPoint origin) {
    for (const QRect& r : region) {
        // The buffer only grows, each side by itself: a 300 x 50 rectangle and then a 100 x 200
        // one leave it at 300 x 200. Its pixels are reused for the next rectangle, so each part is
        // drawn to the painter before the loop goes on.
        if (buffer_.width() < r.width() || buffer_.height() < r.height()) {
            buffer_ = QImage(std::max(buffer_.width(), r.width()),
                             std::max(buffer_.height(), r.height()), QImage::Format_RGB32);
        }
        // A window onto the buffer the size of the rectangle: nothing copied.
        QImage part(buffer_.bits(), r.width(), r.height(), buffer_.bytesPerLine(),
                    QImage::Format_RGB32);
        canvas_.Draw(part, r.topLeft() - origin, zoom_, MapGrid, columns_, rows_, gridLines_);
        p.drawImage(r.topLeft(), part);
    }
}

void MapView::DrawMarks(QPainter& p) {
    if (hover_ && !stroke_ && !toolHeld_) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws an outline one pixel wider and higher than the rectangle. Taking
        // that off keeps it inside the cell, which is the area SetHover repaints.
        p.drawRect(CellRect(hover_->x, hover_->y).adjusted(0, 0, -1, -1));
    }
    // Shown on even counts: from 8 down it is visible at 8, 6, 4 and 2, so four flashes of 120 ms
    // each. The thick pen reaches outside the cell, hence the 3-pixel margin wherever a flash is
    // repainted.
    if (flashTicks_ > 0 && flashTicks_ % 2 == 0) {
        p.setPen(QPen(QColor(255, 220, 0), 3));
        p.setBrush(QColor(255, 220, 0, 90));
        p.drawRect(CellRect(flash_.x, flash_.y).adjusted(-1, -1, 0, 0));
    }
}

void MapView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    emit ViewMoved();
}

void MapView::scrollContentsBy(int dx, int dy) {
    if (!zooming_) {
        // Moves the pixels already drawn, so just the uncovered strip needs painting. The hover
        // outline moves with them, and HoverUnderPointer then repaints its cell if the pointer is
        // now over another.
        viewport()->scroll(dx, dy);
        HoverUnderPointer();
        emit ViewMoved();
    }
}

void MapView::HoverUnderPointer() {
    // The map moved under a still pointer: the outline goes with the pointer.
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    SetHover(viewport()->underMouse() && !stroke_ && !toolHeld_ ? CellAt(at) : std::nullopt);
}

void MapView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int turn = delta.y() != 0 ? delta.y() : delta.x();
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch one step of the zoom, around the pointer.
        wheelRest_ += turn;
        const QPoint at = event->position().toPoint();
        // Fine wheels report parts of a notch, 120 being a whole one: three turns of 50 give one
        // step and leave 30 for the next event.
        while (wheelRest_ >= 120) {
            wheelRest_ -= 120;
            SetZoom(ZoomStepUp(zoom_), at);
        }
        while (wheelRest_ <= -120) {
            wheelRest_ += 120;
            SetZoom(ZoomStepDown(zoom_), at);
        }
        event->accept();
        return;
    }
    // Three cells a notch; Shift turns the wheel sideways.
    const bool sideways = (event->modifiers() & Qt::ShiftModifier) || delta.y() == 0;
    QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
    // One notch at zoom 20 is 120 * 3 * 20 / 120 = 60 pixels, three cells. It is subtracted
    // because turning the wheel up means a smaller scroll value.
    bar->setValue(bar->value() - turn * 3 * zoom_ / 120);
    event->accept();
}

void MapView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // One thing at a time: no pan starts during a stroke, no stroke during a pan.
    if (stroke_ || pan_) {
        return;
    }
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_)) {
        pan_ = at;
        // Remembered so that releasing another button does not end the pan.
        panButton_ = event->button();
        UpdateCursor();
        return;
    }
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return;
    }
    // A second button pressed during a shape is ignored; the shape goes on until both are up.
    if (toolHeld_) {
        return;
    }
    const CellPos cell = AnyCellAt(at);
    bool taken = false;
    Guard([&] { taken = tools_->Press(cell, event->modifiers()); });
    if (taken) {
        // A tool may take the press and be done with it at once; then nothing is held and the
        // hover outline stays.
        toolHeld_ = tools_->Busy();
        toolCell_ = cell;
        SetHover(toolHeld_ ? std::nullopt : CellAt(at));
        return;
    }
    const PointerPixel p = MapPixel(at);
    stroke_ = p;
    SetHover(std::nullopt);
    Guard([&] {
        host_.beginStroke();
        host_.paint(p, p, static_cast<std::uint16_t>(zoom_));
    });
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (pan_) {
        const QPoint d = at - *pan_;
        pan_ = at;
        // The map follows the hand: a pointer 5 pixels further right lowers the scroll value by 5.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        return;
    }
    const auto cell = CellAt(at);
    if (cell) {
        Guard([&] { host_.showCell(cell->x - 1, cell->y - 1); });
    }
    // A floating paste follows the pointer with no button down, so the hover outline is still
    // updated for it, but not for a held shape.
    if (toolHeld_ || tools_->Floating()) {
        toolCell_ = AnyCellAt(at);
        Guard([&] { tools_->Move(toolCell_, event->modifiers()); });
        if (!toolHeld_) {
            SetHover(cell);
        }
        return;
    }
    if (stroke_) {
        // From the last report's pixel, so that a fast move leaves no gap.
        const PointerPixel from = *stroke_;
        const PointerPixel to = MapPixel(at);
        // Kept in map pixels, so scrolling in mid-stroke does not displace the start of the next
        // segment.
        stroke_ = to;
        Guard([&] { host_.paint(from, to, static_cast<std::uint16_t>(zoom_)); });
        return;
    }
    SetHover(cell);
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    if (pan_) {
        if (event->button() == panButton_) {
            pan_.reset();
            UpdateCursor();
        }
        return;
    }
    if (toolHeld_) {
        // On a release, buttons() no longer includes the button just let go.
        if (event->buttons() & (Qt::LeftButton | Qt::RightButton)) {
            return; // the other button is still down
        }
        toolHeld_ = false;
        toolCell_ = AnyCellAt(event->position().toPoint());
        Guard([&] { tools_->Release(toolCell_, event->modifiers()); });
        HoverUnderPointer();
        return;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        EndStroke();
    }
}

void MapView::EndStroke() {
    if (toolHeld_) {
        // A shape whose release will not come is dropped, as Esc drops it.
        toolHeld_ = false;
        tools_->Cancel();
    }
    if (!stroke_) {
        return;
    }
    // Reset before the host is called, so a nested call of EndStroke finds no stroke and cannot
    // end it twice.
    stroke_.reset();
    Guard([&] { host_.endStroke(); });
}

bool MapView::event(QEvent* event) {
    // Esc drops a shape or a floating paste before it can reach the window's
    // Esc, which closes the editor as in the main window.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && tools_->Busy()) {
        // Accepting the override makes Qt deliver Esc as an ordinary key press, and keyPressEvent
        // then cancels the tool.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void MapView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && tools_->Busy()) {
        // The release of a dropped shape is no one's.
        toolHeld_ = false;
        tools_->Cancel();
        HoverUnderPointer();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Shift && toolHeld_) {
        // Snapping follows Shift without waiting for the pointer to move.
        Guard([&] { tools_->Move(toolCell_, event->modifiers()); });
    }
    if (event->key() == Qt::Key_Space) {
        // A held Space keeps sending presses and releases. The repeats are swallowed, so that they
        // neither reach the base class nor, in keyReleaseEvent, make spaceHeld_ flicker.
        if (!event->isAutoRepeat()) {
            spaceHeld_ = true;
            UpdateCursor();
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MapView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift && toolHeld_) {
        Guard([&] { tools_->Move(toolCell_, event->modifiers()); });
    }
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat()) {
            spaceHeld_ = false;
            UpdateCursor();
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void MapView::focusOutEvent(QFocusEvent* event) {
    // The release of Space will go to another widget; without this, the next left press would pan
    // instead of paint. A pan under way is not ended.
    spaceHeld_ = false;
    UpdateCursor();
    QAbstractScrollArea::focusOutEvent(event);
}

void MapView::UpdateCursor() {
    // A running pan comes first, so the closed hand stays if Space is let go during the drag.
    if (pan_) {
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (spaceHeld_) {
        viewport()->setCursor(Qt::OpenHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void MapView::SetHover(std::optional<CellPos> cell) {
    const auto same = [](const std::optional<CellPos>& a, const std::optional<CellPos>& b) {
        return a.has_value() == b.has_value() && (!a || (a->x == b->x && a->y == b->y));
    };
    // Moves within one cell end here and cause no repaint.
    if (same(cell, hover_)) {
        return;
    }
    if (hover_) {
        viewport()->update(CellRect(hover_->x, hover_->y));
    }
    hover_ = cell;
    if (hover_) {
        viewport()->update(CellRect(hover_->x, hover_->y));
    }
}

bool MapView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = CellAt(help->pos())) {
            // With the cell's rectangle given, Qt hides the tip once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), CellToolTip(cell->x, cell->y), viewport(),
                               CellRect(cell->x, cell->y));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    if (event->type() == QEvent::Leave) {
        SetHover(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace kv
