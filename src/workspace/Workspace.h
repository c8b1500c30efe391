// The workspace beside the main window: the main window's menu "Zobrazit"
// with "Mapa" (F2), which opens the map window, made on first use and kept
// (with its place and zoom) for the run; and the news of the map's changes,
// passed on to it while it exists.
#pragma once

#include "model/MapModel.h"
#include "workspace/MapHost.h"

#include <QObject>
#include <memory>
#include <vector>

class QAction;
class QMainWindow;

namespace kv {

class MapWindow;

class Workspace : public QObject {
public:
    // Adds "Zobrazit" to `form`'s menu bar. `editActions`: the form's undo
    // and redo items, which the map window offers too; `keyActions`: items
    // whose keys act there as well.
    Workspace(QMainWindow* form, MapHost host, QList<QAction*> editActions,
              QList<QAction*> keyActions);
    ~Workspace() override;

    QAction* MapAction() const { return mapAction_; }
    // The map window, once it has been opened.
    MapWindow* Window() const { return window_.get(); }
    void ShowMapWindow();

    // These cells may have changed; or anything may have (the size, a whole
    // map opened, an undo).
    void CellsChanged(const std::vector<CellPos>& cells);
    void MapChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceBesideForm();

    QMainWindow* form_;
    MapHost host_;
    QList<QAction*> editActions_;
    QList<QAction*> keyActions_;
    QAction* mapAction_ = nullptr;
    std::unique_ptr<MapWindow> window_;
};

} // namespace kv
