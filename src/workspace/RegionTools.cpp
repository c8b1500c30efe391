/*
 * Turns presses, moves and releases on the map into shapes, selections and moved or pasted blocks.
 * A gesture_ has a preview that follows the pointer until the release; a floating_ block hangs
 * over the map until it is placed, and is dealt with before a gesture. Edits go to the host, as
 * functions on the grid and its history or as a list of cells to paint. Each change of state asks
 * for the pixels it touches to be repainted, and Draw shows the result. Pixel regions are in
 * viewport coordinates, so ViewChanged has to follow a scroll or zoom.
 */
#include "workspace/RegionTools.h"

#include "Vypocet.h"
#include "interop/RegionJson.h"
#include "model/Errors.h"
#include "platform/Cp1250.h"
#include "workspace/ArmyMarks.h"
#include "workspace/MapView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <memory>

namespace kv {

namespace {

// A block's cells put into a grid of their own at (1, 1), to be drawn.
struct BlockGrid {
    Grid grid{};
};

} // namespace

RegionTools::RegionTools(MapHost& host, MapView& view, ArmyColours& colours)
    : QObject(&view), host_(host), view_(view), colours_(colours), floatCanvas_(colours) {}

MapArea RegionTools::Area() const {
    return {view_.Columns(), view_.Rows()};
}

void RegionTools::SetMode(ToolMode mode) {
    if (mode == mode_) {
        return;
    }
    // A half-made shape or a floating block is dropped, as it belongs to the old mode; the
    // selection stays.
    Cancel();
    mode_ = mode;
    emit ModeChanged(mode);
}

// Returns true when the press is used up here and false when it is left to the caller, as for
// freehand drawing. A floating block is placed in whatever mode, before Ctrl or the mode is looked
// at.
bool RegionTools::Press(CellPos cell, Qt::KeyboardModifiers modifiers) {
    if (floating_) {
        MoveFloat(cell);
        Place();
        return true;
    }
    if (modifiers & Qt::ControlModifier || mode_ == ToolMode::Pick) {
        PickUp(cell);
        return true;
    }
    switch (mode_) {
    case ToolMode::Freehand:
        return false;
    case ToolMode::Select:
        if (selection_ && selection_->Contains(cell)) {
            // A drag inside the selection moves its cells.
            const CellRect source = *selection_;
            // The block is a copy and the map stays as it is until Release, so Cancel has nothing
            // to undo. The pressed cell is remembered as the place where the block was taken hold
            // of.
            floating_ = Float{
                CopyRegion(MapGrid, source, Area()), {source.left, source.top}, true, cell, source};
            // 0 marks the cached image as stale, so that FloatImage() draws the new block.
            floatZoom_ = 0;
            Repaint(FloatPixels());
            return true;
        }
        SetSelection(std::nullopt);
        break;
    case ToolMode::Fill:
        // The fill is worked out once, on the press; moves leave it alone and Release paints this
        // same list.
        preview_ = FloodCells(MapGrid, cell, Area());
        break;
    default:
        break;
    }
    gesture_ = Gesture{mode_, cell, cell, (modifiers & Qt::ShiftModifier) != 0};
    UpdatePreview();
    return true;
}

void RegionTools::Move(CellPos cell, Qt::KeyboardModifiers modifiers) {
    if (floating_) {
        if (floating_->moving) {
            // The block keeps its place under the pointer: with its left edge at 5 and taken hold
            // of at 7, a pointer at 10 puts the edge at 8.
            MoveFloat({floating_->source.left + cell.x - floating_->grab.x,
                       floating_->source.top + cell.y - floating_->grab.y});
        } else {
            MoveFloat(cell);
        }
        return;
    }
    if (!gesture_) {
        return;
    }
    const bool snap = (modifiers & Qt::ShiftModifier) != 0;
    if (gesture_->to.x == cell.x && gesture_->to.y == cell.y && gesture_->snap == snap) {
        return;
    }
    gesture_->to = cell;
    gesture_->snap = snap;
    UpdatePreview();
}

void RegionTools::Release(CellPos cell, Qt::KeyboardModifiers modifiers) {
    if (floating_ && floating_->moving) {
        Move(cell, modifiers);
        // Copied before the reset below, and the pixels are asked for first, because FloatPixels()
        // is empty once floating_ is gone.
        const Float f = *floating_;
        Repaint(SelectionRegion() + FloatPixels());
        floating_.reset();
        const int dx = f.at.x - f.source.left;
        const int dy = f.at.y - f.source.top;
        // A plain click inside the selection ends here: no edit reaches the host and the selection
        // stays.
        if (dx == 0 && dy == 0) {
            return;
        }
        const MapArea area = Area();
        CellRect moved{};
        CellRect target = f.source;
        target.left += dx;
        target.top += dy;
        host_.edit(
            [&](Grid& grid, EditHistory* history) {
                moved = MoveRegion(grid, f.source, dx, dy, area, history);
            },
            {f.source, target});
        SetSelection(moved.empty() ? std::nullopt : std::optional(moved));
        return;
    }
    if (!gesture_) {
        return;
    }
    Move(cell, modifiers);
    // The gesture and its cells are taken out before the host is called, so whatever the edit sets
    // off finds no gesture under way. A moved-from vector has no promised contents, hence the
    // clear().
    const Gesture g = *gesture_;
    std::vector<CellPos> cells = std::move(preview_);
    gesture_.reset();
    preview_.clear();
    Repaint(std::exchange(previewRegion_, QRegion()));
    const MapArea area = Area();
    switch (g.mode) {
    case ToolMode::Line:
    case ToolMode::Fill:
        break;
    case ToolMode::Rect:
    case ToolMode::Outline:
        cells = RectCells(g.from, g.to, g.mode == ToolMode::Outline, area);
        break;
    case ToolMode::Select: {
        const CellRect r = ClipToMap(RectBetween(g.from, g.to), area);
        SetSelection(r.empty() ? std::nullopt : std::optional(r));
        return;
    }
    default:
        return;
    }
    if (!cells.empty()) {
        host_.paintCells(cells);
    }
}

// Returns whether there was anything to drop, and drops one thing a call, the floating block
// first. The selection is not touched.
bool RegionTools::Cancel() {
    if (floating_) {
        Repaint(FloatPixels());
        floating_.reset();
        return true;
    }
    if (gesture_) {
        gesture_.reset();
        preview_.clear();
        Repaint(std::exchange(previewRegion_, QRegion()));
        return true;
    }
    return false;
}

void RegionTools::UpdatePreview() {
    const MapArea area = Area();
    QRegion region;
    const Gesture& g = *gesture_;
    switch (g.mode) {
    case ToolMode::Line: {
        const CellPos end = g.snap ? SnapLineEnd(g.from, g.to) : g.to;
        preview_ = LineCells(g.from, end, area);
        region = CellsRegion(preview_);
        break;
    }
    case ToolMode::Fill:
        if (previewRegion_.isEmpty()) {
            region = CellsRegion(preview_);
        } else {
            return; // the region under the press does not follow the pointer
        }
        break;
    case ToolMode::Rect:
    case ToolMode::Select: {
        // No cells listed while the button is held: the preview's cost is
        // that of the pixels that change.
        const CellRect r = ClipToMap(RectBetween(g.from, g.to), area);
        if (!r.empty()) {
            region = RectPixels(r);
        }
        break;
    }
    case ToolMode::Outline: {
        const CellRect whole = RectBetween(g.from, g.to);
        // Each side is clipped by itself. Clipping the whole rectangle first would show a false
        // side along the map's edge where the real one lies outside.
        const CellRect sides[] = {{whole.left, whole.top, whole.width, 1},
                                  {whole.left, whole.bottom(), whole.width, 1},
                                  {whole.left, whole.top, 1, whole.height},
                                  {whole.right(), whole.top, 1, whole.height}};
        for (const CellRect& side : sides) {
            const CellRect r = ClipToMap(side, area);
            if (!r.empty()) {
                region += RectPixels(r);
            }
        }
        break;
    }
    default:
        break;
    }
    // Only what differs between the old preview and the new is drawn again.
    Repaint(region ^ previewRegion_);
    previewRegion_ = region;
}

QRect RegionTools::RectPixels(const CellRect& r) const {
    const QRect first = view_.CellRect(r.left, r.top);
    return {first.topLeft(), QSize(r.width * view_.Zoom(), r.height * view_.Zoom())};
}

QRegion RegionTools::CellsRegion(const std::vector<CellPos>& cells) const {
    // Cells of one row side by side are one rectangle; rows come sorted, as
    // the region's bands must be.
    std::vector<CellPos> sorted = cells;
    std::sort(sorted.begin(), sorted.end(),
              [](CellPos a, CellPos b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<QRect> rects;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        // The <= also takes a repeated cell into the run: x of 2, 3, 3, 5 gives one rectangle for
        // 2 to 3 and one for 5. Neighbours have to be joined, because setRects does not allow
        // rectangles that touch side by side.
        while (j < sorted.size() && sorted[j].y == sorted[i].y &&
               sorted[j].x <= sorted[j - 1].x + 1) {
            ++j;
        }
        rects.push_back(
            RectPixels({sorted[i].x, sorted[i].y, sorted[j - 1].x - sorted[i].x + 1, 1}));
        i = j;
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

QRegion RegionTools::SelectionRegion() const {
    if (!selection_) {
        return {};
    }
    // The dashed frame, a little beyond the cells.
    const QRect r = RectPixels(*selection_).adjusted(-2, -2, 2, 2);
    // What is left is a ring 4 pixels wide, 2 outside the cells and 2 inside, so a change of
    // selection does not repaint the interior.
    return QRegion(r).subtracted(r.adjusted(4, 4, -4, -4));
}

QRect RegionTools::FloatPixels() const {
    if (!floating_) {
        return {};
    }
    return RectPixels({floating_->at.x, floating_->at.y, floating_->region.width,
                       floating_->region.height})
        .adjusted(-2, -2, 2, 2);
}

void RegionTools::Repaint(const QRegion& region) {
    if (!region.isEmpty()) {
        // update() queues the painting for later, so callers can pass the old pixels before they
        // change the state.
        view_.viewport()->update(region);
    }
}

void RegionTools::SetSelection(std::optional<CellRect> selection) {
    Repaint(SelectionRegion());
    selection_ = selection;
    Repaint(SelectionRegion());
}

void RegionTools::MoveFloat(CellPos at) {
    if (at.x == floating_->at.x && at.y == floating_->at.y) {
        return;
    }
    const QRect before = FloatPixels();
    floating_->at = at;
    Repaint(QRegion(before) + FloatPixels());
}

void RegionTools::Place() {
    const Float f = std::move(*floating_);
    floating_.reset();
    Repaint(FloatPixels());
    const CellRect target{f.at.x, f.at.y, f.region.width, f.region.height};
    const MapArea area = Area();
    host_.edit(
        [&](Grid& grid, EditHistory* history) { PasteRegion(grid, f.region, f.at, area, history); },
        {target});
    // A block 5 wide placed at column 28 of 30 leaves columns 28 to 30 selected.
    const CellRect placed = ClipToMap(target, area);
    SetSelection(placed.empty() ? std::nullopt : std::optional(placed));
}

void RegionTools::PickUp(CellPos cell) {
    if (!Area().Contains(cell)) {
        return;
    }
    const MapCell& c = MapGrid[cell.x][cell.y];
    // An army wins over the terrain beneath it. Its name is stored in code page 1250, while the
    // host takes a QString.
    if (HasArmy(c)) {
        host_.useArmy(FromCp1250(c.unitName.view()), QString::number(c.unitCount));
    } else {
        host_.pickTerrain(c.kind);
    }
}

void RegionTools::SelectAll() {
    const MapArea area = Area();
    SetSelection(area.columns > 0 && area.rows > 0
                     ? std::optional(CellRect{1, 1, area.columns, area.rows})
                     : std::nullopt);
}

void RegionTools::Copy() {
    if (!selection_) {
        return;
    }
    const Region region = CopyRegion(MapGrid, *selection_, Area());
    if (region.cells.empty()) {
        return;
    }
    const std::string json = kvmap::RegionToJson(region);
    auto data = std::make_unique<QMimeData>();
    // The same JSON goes out twice, under its own type and as plain text; Paste prefers the first
    // and accepts the second.
    data->setData(QLatin1String(kvmap::RegionMimeType), QByteArray::fromStdString(json));
    data->setText(QString::fromUtf8(json));
    QApplication::clipboard()->setMimeData(data.release());
}

void RegionTools::Cut() {
    if (!selection_) {
        return;
    }
    // Copy reads the cells from the map, so it has to come before they are cleared.
    Copy();
    Delete(std::nullopt);
}

void RegionTools::Delete(std::optional<CellPos> pointer) {
    const MapArea area = Area();
    if (selection_) {
        const CellRect r = *selection_;
        host_.edit([&](Grid& grid, EditHistory* history) { ClearRegion(grid, r, area, history); },
                   {r});
        return;
    }
    if (pointer && area.Contains(*pointer)) {
        const CellPos p = *pointer;
        host_.edit([&](Grid& grid, EditHistory* history) { RemoveArmy(grid, p, area, history); },
                   {CellRect{p.x, p.y, 1, 1}});
    }
}

void RegionTools::Paste(CellPos at) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QByteArray json;
    if (data != nullptr && data->hasFormat(QLatin1String(kvmap::RegionMimeType))) {
        json = data->data(QLatin1String(kvmap::RegionMimeType));
    } else if (data != nullptr && data->hasText()) {
        json = data->text().toUtf8();
    }
    Region region;
    // The text is parsed before Cancel is called, so a failure leaves a gesture or an earlier
    // floating block in place.
    try {
        region = kvmap::RegionFromJson(std::string_view(json.constData(), json.size()));
    } catch (const KvError& e) {
        throw UserError(ToCp1250(QString::fromUtf8("Ve schránce není část mapy: ")) + e.what());
    }
    Cancel();
    // moving is false: the block follows the pointer with no button held, and the next Press
    // places it.
    floating_ = Float{std::move(region), at, false};
    floatZoom_ = 0;
    Repaint(FloatPixels());
}

const QImage& RegionTools::FloatImage() {
    const int cs = view_.Zoom();
    if (floatZoom_ != cs) {
        const Region& r = floating_->region;
        auto block = std::make_unique<BlockGrid>();
        for (int row = 0; row < r.height; ++row) {
            for (int col = 0; col < r.width; ++col) {
                block->grid[col + 1][row + 1] = r.at(col, row);
            }
        }
        floatImage_ = QImage(r.width * cs, r.height * cs, QImage::Format_RGB32);
        floatCanvas_.Draw(floatImage_, QPoint(0, 0), cs, block->grid, r.width, r.height, false);
        floatZoom_ = cs;
    }
    return floatImage_;
}

QColor RegionTools::PreviewColour() {
    // For tool 5 the colour is that of the host's species; other values are used as terrain kinds.
    const std::uint8_t tool = host_.tool();
    QColor colour = tool == 5 ? colours_.Of(ToCp1250(host_.species()))
                              : QColor::fromRgb(floatCanvas_.TerrainColour(tool));
    colour.setAlpha(150);
    return colour;
}

void RegionTools::Draw(QPainter& p, const QRegion& exposed) {
    if (!previewRegion_.isEmpty()) {
        const QColor colour = PreviewColour();
        for (const QRect& r : previewRegion_& exposed) {
            p.fillRect(r, colour);
        }
    }
    if (floating_) {
        const QRect at = FloatPixels().adjusted(2, 2, -2, -2);
        p.setOpacity(0.55);
        p.drawImage(at.topLeft(), FloatImage());
        p.setOpacity(1.0);
        p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(at.adjusted(0, 0, -1, -1));
    }
    // The frame is hidden while its cells are being moved; a pasted block leaves it visible.
    if (selection_ && !(floating_ && floating_->moving)) {
        const QRect r = RectPixels(*selection_);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // White dashes over solid black stay visible on light and dark terrain. The pen is 2 wide,
        // which the margin in SelectionRegion() covers.
        p.setPen(QPen(QColor(255, 255, 255), 2, Qt::DashLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void RegionTools::ViewChanged() {
    // Pixels of the old places were moved or drawn anew by the view.
    if (gesture_) {
        // The old region is in pixels that no longer match, and comparing with it could leave
        // parts unpainted, so the preview starts from nothing.
        previewRegion_ = QRegion();
        if (gesture_->mode == ToolMode::Fill) {
            previewRegion_ = CellsRegion(preview_);
            Repaint(previewRegion_);
        } else {
            UpdatePreview();
        }
    }
    // Scrolling keeps the cached image; a new zoom makes it stale.
    floatZoom_ = floating_ && floatZoom_ != view_.Zoom() ? 0 : floatZoom_;
}

void RegionTools::MapChanged() {
    // A selection beyond a smaller map keeps only what is left of it.
    if (selection_) {
        // Columns 20 to 30 on a map cut to 25 columns become 20 to 25.
        const CellRect r = ClipToMap(*selection_, Area());
        SetSelection(r.empty() ? std::nullopt : std::optional(r));
    }
}

} // namespace kv
