/*
 * Keeps the whole map as a ready image, so that a repaint copies it and adds a frame and the
 * outline of what the view shows. Rebuild sets the scale, the stored size and the picture
 * together, and the other methods rely on these agreeing. The picture sits one pixel in from the
 * widget's edge. A click moves the view, and the outline follows when ViewMoved comes back.
 */
#include "workspace/Overview.h"

#include "workspace/MapCanvas.h"
#include "workspace/MapView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace kv {

Overview::Overview(MapView& view, MapCanvas& canvas, QWidget* parent)
    : QWidget(parent), view_(view), canvas_(canvas) {
    setObjectName(QStringLiteral("Prehled"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    // The outline follows the view; the picture is made again by Rebuild,
    // which the window calls whenever the map (its size included) changes.
    connect(&view_, &MapView::ViewMoved, this, qOverload<>(&QWidget::update));
    Rebuild();
}

// A map of 60 by 40 cells gives 200 / 60 = 3; 20 cells would give 10 and are held to 4, and above
// 200 cells the 0 is raised to 1. The 1 among the sizes avoids a division by zero on an empty map.
int Overview::Scale(int columns, int rows) {
    const int most = std::max({columns, rows, 1});
    return std::clamp(Extent / most, 1, 4);
}

void Overview::Rebuild() {
    columns_ = view_.Columns();
    rows_ = view_.Rows();
    scale_ = Scale(columns_, rows_);
    picture_ =
        QImage(std::max(1, columns_ * scale_), std::max(1, rows_ * scale_), QImage::Format_RGB32);
    picture_.fill(MapCanvas::Background);
    for (int y = 1; y <= rows_; ++y) {
        for (int x = 1; x <= columns_; ++x) {
            DrawCell(x, y);
        }
    }
    // A frame of one pixel around the picture.
    setFixedSize(picture_.width() + 2, picture_.height() + 2);
    update();
}

// Needs x and y, counted from 1, inside the picture; the callers see to that and nothing is
// checked here.
void Overview::DrawCell(int x, int y) {
    const MapCell& cell = MapGrid[x][y];
    const int k = scale_;
    const int left = (x - 1) * k;
    const int top = (y - 1) * k;
    const QRgb terrain = canvas_.TerrainColour(cell.kind);
    for (int j = 0; j < k; ++j) {
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(top + j));
        std::fill(line + left, line + left + k, terrain);
    }
    if (HasArmy(cell)) {
        // A dot: the whole cell up to two pixels, its middle beyond.
        const QRgb dot = canvas_.Colours().Of(cell.unitName.view()).rgb();
        // At scale 4 the dot is 2 by 2 pixels, at 3 a single one.
        const int inset = k >= 3 ? 1 : 0;
        for (int j = inset; j < k - inset; ++j) {
            auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(top + j));
            std::fill(line + left + inset, line + left + k - inset, dot);
        }
    }
}

void Overview::CellsChanged(const std::vector<CellPos>& cells) {
    for (const CellPos& c : cells) {
        if (c.x >= 1 && c.y >= 1 && c.x <= columns_ && c.y <= rows_) {
            DrawCell(c.x, c.y);
            // Cell (3, 2) at scale 4 repaints the square at (9, 5), the leading 1 being the frame.
            update(1 + (c.x - 1) * scale_, 1 + (c.y - 1) * scale_, scale_, scale_);
        }
    }
}

QRect Overview::Outline() const {
    const QRect seen = view_.VisibleMapRect();
    const int cs = view_.Zoom();
    if (seen.isEmpty() || cs <= 0) {
        return {};
    }
    // Map pixels to overview pixels, rounding outwards.
    const int left = seen.left() * scale_ / cs;
    const int top = seen.top() * scale_ / cs;
    // right() is the last pixel seen, hence the + 1; adding cs - 1 rounds up. At zoom 32 and scale
    // 4, map pixels 100 to 399 give left 12 and right 50, so overview pixels 12 to 49 are
    // outlined.
    const int right = ((seen.right() + 1) * scale_ + cs - 1) / cs;
    const int bottom = ((seen.bottom() + 1) * scale_ + cs - 1) / cs;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void Overview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QColor(30, 30, 30));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawImage(1, 1, picture_);
    const QRect outline = Outline();
    if (!outline.isEmpty()) {
        p.setPen(QPen(QColor(255, 40, 40), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(outline.translated(1, 1));
    }
}

void Overview::MoveView(QPoint at) {
    const int cs = view_.Zoom();
    const QPoint inPicture = at - QPoint(1, 1);
    // One overview pixel covers cs / scale_ map pixels, and the second term aims at their middle:
    // at zoom 32 and scale 4, pixel 10 gives 80 + 4 = 84.
    view_.CentreOnMapPixel({inPicture.x() * cs / scale_ + cs / (2 * scale_),
                            inPicture.y() * cs / scale_ + cs / (2 * scale_)});
}

void Overview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        MoveView(event->position().toPoint());
    }
}

void Overview::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button of its own, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton) {
        MoveView(event->position().toPoint());
    }
}

} // namespace kv
