// "Změnit velikost…": the map's new width and height, which side stays put
// (one of nine anchors) and whether a wall border follows the border, with
// the old and the new outline drawn side by side.
#pragma once

#include "model/Regions.h"

#include <QDialog>
#include <array>

class QAbstractButton;
class QCheckBox;
class QSpinBox;

namespace kv {

class ResizeDialog : public QDialog {
    Q_OBJECT
public:
    ResizeDialog(const MapArea& current, QWidget* parent = nullptr);

    MapArea Size() const;
    Anchor ChosenAnchor() const { return anchor_; }
    bool MoveWall() const;
    void SetAnchor(Anchor anchor);

    QSpinBox* WidthField() const { return width_; }
    QSpinBox* HeightField() const { return height_; }
    QCheckBox* WallBox() const { return wall_; }

private:
    class Outline;

    MapArea current_;
    Anchor anchor_;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QCheckBox* wall_ = nullptr;
    std::array<QAbstractButton*, 9> anchors_{};
    Outline* outline_ = nullptr;
};

} // namespace kv
