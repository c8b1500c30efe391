// The map window's tools beyond the freehand stroke: line, rectangle,
// outline, fill, selection (copy, cut, delete, paste, move) and pick up. The
// view hands it the pointer and the keys; the edits themselves are the
// model's (model/Regions.h), made through the main window as one step each.
#pragma once

#include "model/Regions.h"
#include "workspace/MapCanvas.h"
#include "workspace/MapHost.h"

#include <QImage>
#include <QObject>
#include <QRegion>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace kv {

class MapView;

enum class ToolMode { Freehand, Line, Rect, Outline, Fill, Select, Pick };

class RegionTools : public QObject {
    Q_OBJECT
public:
    RegionTools(MapHost& host, MapView& view, ArmyColours& colours);

    ToolMode Mode() const { return mode_; }
    void SetMode(ToolMode mode);

    // The pointer, in cells of the map (which may lie off it). Each returns
    // whether it took the event; the view strokes with what it leaves.
    bool Press(CellPos cell, Qt::KeyboardModifiers modifiers);
    void Move(CellPos cell, Qt::KeyboardModifiers modifiers);
    void Release(CellPos cell, Qt::KeyboardModifiers modifiers);
    // A press is being followed, or a paste floats: the pointer is ours.
    bool Busy() const { return gesture_.has_value() || floating_.has_value(); }
    // Esc: drops a shape being drawn or a floating paste; false when there
    // was neither.
    bool Cancel();

    const std::optional<CellRect>& Selection() const { return selection_; }
    void SelectAll();
    void Copy();
    void Cut();
    // Delete: clears the selection, or removes the army of `pointer`'s cell.
    void Delete(std::optional<CellPos> pointer);
    // Paste: the clipboard's block floats with its top left at `at` until a
    // click places it. Refuses what is no block of cells.
    void Paste(CellPos at);
    bool Floating() const { return floating_.has_value(); }

    // The cells a shape being drawn would paint (for its preview).
    const std::vector<CellPos>& PreviewCells() const { return preview_; }

    // Draws the preview, the selection and a floating block over the map.
    void Draw(QPainter& p, const QRegion& exposed);
    // The view moved or zoomed: what is drawn is in other places.
    void ViewChanged();
    void MapChanged();

signals:
    void ModeChanged(ToolMode mode);

private:
    struct Gesture {
        ToolMode mode;
        CellPos from;
        CellPos to;
        bool snap = false;
    };
    struct Float {
        Region region;
        CellPos at;        // where its top left lies
        bool moving;       // a selection being dragged, not a paste
        CellPos grab{};    // the cell a drag started at
        CellRect source{}; // the selection it came from, while moving
    };

    MapArea Area() const;
    void UpdatePreview();
    // The view pixels of a shape's cells, a rectangle, a floating block.
    QRegion CellsRegion(const std::vector<CellPos>& cells) const;
    QRect RectPixels(const CellRect& r) const;
    QRegion SelectionRegion() const;
    QRect FloatPixels() const;
    void Repaint(const QRegion& region);
    void SetSelection(std::optional<CellRect> selection);
    void MoveFloat(CellPos at);
    void Place();
    void PickUp(CellPos cell);
    const QImage& FloatImage();
    QColor PreviewColour();

    MapHost& host_;
    MapView& view_;
    ArmyColours& colours_;
    MapCanvas floatCanvas_; // the floating block's own picture
    ToolMode mode_ = ToolMode::Freehand;
    std::optional<Gesture> gesture_;
    std::vector<CellPos> preview_;
    QRegion previewRegion_;
    std::optional<CellRect> selection_;
    std::optional<Float> floating_;
    QImage floatImage_; // floating_'s cells at floatZoom_
    int floatZoom_ = 0;
};

} // namespace kv
