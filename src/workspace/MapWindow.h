// The map window: a second top-level window beside the main one, on the same
// map and the same history. Its view, the overview in the view's corner and
// the army list; the menus "Zobrazit" and "Úpravy" (the main window's undo
// and redo items, so that their keys act here too).
#pragma once

#include "workspace/ArmyMarks.h"
#include "workspace/MapCanvas.h"
#include "workspace/MapHost.h"

#include <QMainWindow>
#include <vector>

class QAction;
class QDockWidget;

namespace kv {

class ArmyPanel;
class MapView;
class Overview;

class MapWindow : public QMainWindow {
    Q_OBJECT
public:
    // `editActions` are the main window's undo and redo items; the keys of
    // `keyActions` (open, save) act here too.
    MapWindow(MapHost& host, const QList<QAction*>& editActions, const QList<QAction*>& keyActions);
    ~MapWindow() override;

    MapView* View() const { return view_; }
    Overview* Glance() const { return overview_; }
    ArmyPanel* Armies() const { return armies_; }
    QAction* OverviewAction() const { return overviewAction_; }
    QAction* ArmiesAction() const { return armiesAction_; }
    QAction* GridAction() const { return gridAction_; }

    // "Mapa - name", with the main window's marker of a changed map.
    void UpdateTitle(bool modified);
    void CellsChanged(const std::vector<CellPos>& cells);
    void MapChanged();

protected:
    bool event(QEvent* event) override;

private:
    void BuildMenus(const QList<QAction*>& editActions);
    // "Změnit velikost…": asks, then resizes through the main window.
    void AskResize();

    MapHost& host_;
    ArmyColours colours_;
    MapCanvas canvas_;
    MapView* view_ = nullptr;
    Overview* overview_ = nullptr;
    QDockWidget* overviewPanel_ = nullptr;
    ArmyPanel* armies_ = nullptr;
    QAction* overviewAction_ = nullptr;
    QAction* armiesAction_ = nullptr;
    QAction* gridAction_ = nullptr;
};

} // namespace kv
