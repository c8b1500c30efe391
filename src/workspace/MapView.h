// The map window's view of the map: every cell in reach by scrolling, any
// cell size from 2 to 64 pixels, zoom around the pointer, panning with the
// middle button or Space and a drag, painting strokes through the main
// window's painting, the cell under the pointer in its status bar and in a
// tooltip.
#pragma once

#include "model/MapModel.h"
#include "workspace/MapCanvas.h"
#include "workspace/MapHost.h"
#include "workspace/ViewMath.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <optional>
#include <vector>

namespace kv {

class RegionTools;

class MapView : public QAbstractScrollArea {
    Q_OBJECT
public:
    MapView(MapHost& host, MapCanvas& canvas, QWidget* parent = nullptr);

    int Zoom() const { return zoom_; }
    // Changes the cell size, keeping the map's point under view pixel
    // `pointer` where it is (as far as the map's edges allow).
    void SetZoom(int cs, QPoint pointer);
    void ZoomIn();
    void ZoomOut();
    // The whole map in the view.
    void FitMap();
    void ActualSize();
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool on);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // The map pixels shown, at the current cell size.
    QRect VisibleMapRect() const;
    // Where map pixel 0 lies in the viewport.
    QPoint MapOrigin() const;
    // The cell (1-based) under a viewport pixel, if it is on the map.
    std::optional<CellPos> CellAt(QPoint viewPixel) const;
    // A cell's square in viewport pixels.
    QRect CellRect(int x, int y) const;
    void CentreOnMapPixel(QPoint mapPixel);
    void CentreOnCell(int x, int y);
    // Draws attention to a cell for a moment.
    void FlashCell(int x, int y);
    bool Flashing() const { return flashTicks_ > 0; }
    // The tooltip of a cell: "sloupec 12, řádek 7 (L : 6) – 25 × Chrobák".
    QString CellToolTip(int x, int y) const;

    // The model changed: these cells, or anything.
    void CellsChanged(const std::vector<CellPos>& cells);
    void MapChanged();
    // Ends a stroke or a shape whose release will not come.
    void EndStroke();

    RegionTools& Tools() { return *tools_; }
    // The cell under the pointer, if it is over the map and no button is held.
    std::optional<CellPos> PointerCell() const;
    // The cell under a viewport pixel, on the map or off it.
    CellPos AnyCellAt(QPoint viewPixel) const;

signals:
    // The view shows another part of the map (scroll, zoom, size).
    void ViewMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    Axis HAxis() const;
    Axis VAxis() const;
    void UpdateScrollBars();
    void ReadSize();
    PointerPixel MapPixel(QPoint viewPixel) const;
    void DrawThroughBuffer(QPainter& p, const QRegion& region, QPoint origin);
    // The pointer's outline and a flashing cell, over the map.
    void DrawMarks(QPainter& p);
    void SetHover(std::optional<CellPos> cell);
    void HoverUnderPointer();
    void UpdateCursor();
    template <class F> void Guard(F&& handler);

    MapHost& host_;
    MapCanvas& canvas_;
    RegionTools* tools_ = nullptr;
    // The region tools follow the pointer from a press to its release.
    bool toolHeld_ = false;
    CellPos toolCell_{0, 0};
    int zoom_ = ActualZoom;
    bool gridLines_ = true;
    int columns_ = 0;
    int rows_ = 0;
    bool zooming_ = false;
    // A stroke: the map pixel of its last pointer report.
    std::optional<PointerPixel> stroke_;
    // Panning: the viewport pixel it last moved from.
    std::optional<QPoint> pan_;
    Qt::MouseButton panButton_ = Qt::NoButton;
    bool spaceHeld_ = false;
    std::optional<CellPos> hover_;
    CellPos flash_{0, 0};
    int flashTicks_ = 0;
    QTimer flashTimer_;
    QImage buffer_;
    int wheelRest_ = 0; // part of a wheel notch not yet turned into a zoom step
};

} // namespace kv
