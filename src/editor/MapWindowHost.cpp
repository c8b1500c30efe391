/*
 * Builds the callbacks through which the map window reads and changes the main window's form. The
 * lambdas hold a bare pointer to the form, so the form must outlive their use. Edits close a
 * pending size step, change MapGrid through the form's history, and then refresh the undo items,
 * the caption marker and both windows.
 */
#include "editor/MapWindowHost.h"

#include "editor/SizeTextWatch.h"
#include "editor/UndoCommands.h"
#include "hlavni.h"
#include "platform/FieldText.h"
#include "view/MapSurface.h"
#include "view/Renderer.h"
#include "workspace/Workspace.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

using namespace kv;

namespace {

// Replaces a field's text as typing would: its change handler runs.
void TypeInto(QComboBox* field, const QString& text) {
    // Selecting first makes insert replace the whole text. Unlike a text set by the program,
    // insert emits textEdited, to which the change handlers are bound.
    field->lineEdit()->selectAll();
    field->lineEdit()->insert(text);
}

// The map's cells as the size fields give them, held to the grid.
MapArea AreaOf(const TForm1& form) {
    // Gives an empty area when MapSizeFromTexts gives nothing. A text that passes IsNumber but is
    // no integer, such as "1.5", throws ConvertError instead.
    const auto size = MapSizeFromTexts(FieldText(form.ComboX), FieldText(form.ComboY));
    return size ? MapArea{std::clamp(size->columns(), 0, GridMax),
                          std::clamp(size->rows(), 0, GridMax)}
                : MapArea{};
}

} // namespace

MapHost MapWindowHost::Make(TForm1& form) {
    TForm1* const f = &form;
    MapHost host;
    host.size = [f] { return MapSizeFromTexts(FieldText(f->ComboX), FieldText(f->ComboY)); };
    host.beginStroke = [f] { f->history_.CloseSizeStep(); };
    host.paint = [f](PointerPixel from, PointerPixel to, std::uint16_t cs) {
        // The stroke counts as held here, because MouseHeld follows presses on the form's own
        // image. cs is the caller's cell size, which may differ from CellSize.
        f->PaintSegment(from, to, cs, true);
    };
    host.endStroke = [f] { f->EndStroke(); };
    host.showCell = [f](int cx, int cy) { f->ShowCellStatus(cx, cy); };
    host.useArmy = [f](const QString& species, const QString& count) {
        TypeInto(f->ComboBox1, species);
        // Typing the count also runs the height's handler, which cuts a height above 100 and
        // redraws the map.
        TypeInto(f->ComboHmyz, count);
    };
    host.captionName = [f] { return f->CaptionName(); };
    host.tool = [] { return CurrentTool; };
    host.species = [f] { return f->ComboBox1->currentText(); };
    host.paintCells = [f](const std::vector<CellPos>& cells) { PaintCells(*f, cells); };
    host.edit = [f](const MapHost::Change& change, const std::vector<CellRect>& areas) {
        Edit(*f, change, areas);
    };
    host.pickTerrain = [f](std::uint8_t kind) {
        // As a click on the terrain's picture.
        switch (kind) {
        case KindNorm:
            f->InormClick();
            break;
        case KindBaz:
            f->IbazClick();
            break;
        case KindSk:
            f->IskClick();
            break;
        case KindZed:
            f->IzedClick();
            break;
        default:
            break;
        }
    };
    host.resize = [f](const MapArea& to, Anchor anchor, bool moveWall) {
        Resize(*f, to, anchor, moveWall);
    };
    return host;
}

void MapWindowHost::PaintCells(TForm1& f, const std::vector<CellPos>& cells) {
    f.history_.CloseSizeStep();
    std::vector<CellPos> touched;
    // The kv:: prefix is needed, since the plain name would find this method. The result is drawn
    // in this window, and touched goes to the map window.
    const auto drawn = kv::PaintCells(MapGrid, cells, CurrentTool, f.CurrentPaintTexts().view(),
                                      &f.history_, &touched);
    f.DrawPaintedCells(drawn);
    f.workspace_->CellsChanged(touched);
    f.EndStroke();
}

void MapWindowHost::Edit(TForm1& f, const MapHost::Change& change,
                         const std::vector<CellRect>& areas) {
    f.history_.CloseSizeStep();
    // Read before the change, so that a size text that does not convert throws while the grid is
    // still untouched.
    const MapArea map = AreaOf(f);
    change(MapGrid, &f.history_);
    f.history_.EndStroke();
    f.undo_->UpdateUndoActions();
    f.AfterMapEdit();
    // The cells as a redraw of the map would show them, in both windows; the
    // whole map, as its redraw does, row by row.
    const CellRect whole{1, 1, map.columns, map.rows};
    // One area that covers the map once clipped is enough for the full redraw. An empty map is
    // excluded, or an empty clip could match it.
    if (std::any_of(areas.begin(), areas.end(), [&](const CellRect& area) {
            return !whole.empty() && ClipToMap(area, map) == whole;
        })) {
        f.DrawingTo(CellsReach(map.columns, CellSize), CellsReach(map.rows, CellSize))
            .DrawCells(MapGrid, map.columns, map.rows, CellSize);
        f.Im->update();
        f.workspace_->MapChanged();
        return;
    }
    std::vector<CellPos> cells;
    for (const CellRect& area : areas) {
        const CellRect r = ClipToMap(area, map);
        if (r.empty()) {
            continue;
        }
        const CellSquare a = CellDestination(r.left, r.top, CellSize);
        const CellSquare b = CellDestination(r.right(), r.bottom(), CellSize);
        MapRenderer& renderer = f.DrawingTo(b.left + b.size, b.top + b.size);
        for (int y = r.top; y <= r.bottom(); ++y) {
            for (int x = r.left; x <= r.right(); ++x) {
                renderer.DrawCell(MapGrid, x, y, CellSize);
                cells.push_back({x, y});
            }
        }
        // Within 100 cells of 65535 pixels: 64-bit, clipped to the surface.
        const auto clip = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, -1, SurfaceSize + 1));
        };
        // QRect counts both corners as inside, hence the - 1: a 16-pixel cell starting at pixel 32
        // ends at pixel 47.
        f.Im->update(QRect(QPoint(clip(a.left), clip(a.top)),
                           QPoint(clip(b.left + b.size - 1), clip(b.top + b.size - 1))) &
                     f.surface_.rect());
    }
    f.workspace_->CellsChanged(cells);
}

void MapWindowHost::Resize(TForm1& f, const MapArea& to, Anchor anchor, bool moveWall) {
    f.history_.CloseSizeStep();
    const MapArea from = AreaOf(f);
    // The size fields' handlers record changes of their own. The group joins them with the grid's
    // change, so that one undo takes back the whole resize.
    f.history_.BeginGroup();
    try {
        ResizeMap(MapGrid, from, to, anchor, moveWall, &f.history_);
        // As typing would: the fields' change handlers run, into the same step.
        TypeInto(f.ComboX, QString::number(to.columns));
        TypeInto(f.ComboY, QString::number(to.rows));
    } catch (...) {
        // The group must be closed on this path too, or later edits would fall into it. The redraw
        // shows what the grid holds by then.
        f.history_.EndGroup();
        f.undo_->UpdateUndoActions();
        f.RedrawMap();
        throw;
    }
    f.history_.EndGroup();
    f.undo_->UpdateUndoActions();
    f.AfterMapEdit();
    f.RedrawMap();
}
