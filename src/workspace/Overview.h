// A small picture of the whole map, in a panel in the map window's corner
// (beside the view, so that it covers none of the map's cells): one to four
// pixels a cell, armies as dots, the part the view shows outlined; a click or
// a drag there moves the view.
#pragma once

#include "model/MapModel.h"

#include <QImage>
#include <QWidget>
#include <vector>

namespace kv {

class MapCanvas;
class MapView;

class Overview : public QWidget {
    Q_OBJECT
public:
    static constexpr int Extent = 200; // the most pixels across

    Overview(MapView& view, MapCanvas& canvas, QWidget* parent);

    // Pixels per cell for a map of this size.
    static int Scale(int columns, int rows);
    int Scale() const { return scale_; }
    const QImage& Picture() const { return picture_; }
    // The view's part of the map, in the overview's pixels.
    QRect Outline() const;

    // The whole map again (size, every cell).
    void Rebuild();
    // One cell again: the same work whatever the map's size.
    void CellsChanged(const std::vector<CellPos>& cells);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void DrawCell(int x, int y);
    void MoveView(QPoint at);

    MapView& view_;
    MapCanvas& canvas_;
    QImage picture_;
    int scale_ = 1;
    int columns_ = 0;
    int rows_ = 0;
};

} // namespace kv
