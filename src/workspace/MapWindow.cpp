/*
 * Sets one map view in the middle of a window, puts an overview and an army list beside it, and
 * keeps the three in step with the map. Commands from the menus go to the view, to the view's
 * region tools or to the host. Changes come back through CellsChanged or MapChanged; both tell the
 * view first, then the overview and the army list, which work from the view's map size. The view
 * and the overview share one canvas, so they agree on colours.
 */
#include "workspace/MapWindow.h"

#include "editor/Guarded.h"
#include "workspace/ArmyPanel.h"
#include "workspace/MapView.h"
#include "workspace/Overview.h"
#include "workspace/RegionTools.h"
#include "workspace/ResizeDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv {

// colours_ has to be declared before canvas_, which is built from it. The view and both panels are
// made before BuildMenus, because the menus connect to the view and borrow the panels' own
// actions.
MapWindow::MapWindow(MapHost& host, const QList<QAction*>& editActions,
                     const QList<QAction*>& keyActions)
    : host_(host), canvas_(colours_) {
    setObjectName(QStringLiteral("MapWindow"));
    // The editor ends with its main window, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The view comes first: the overview reads the map's size from it and listens for its movement
    // as soon as it is constructed.
    view_ = new MapView(host_, canvas_, this);
    setCentralWidget(view_);
    overviewPanel_ = new QDockWidget(QString::fromUtf8("Přehled"), this);
    overviewPanel_->setObjectName(QStringLiteral("PrehledPanel"));
    auto* holder = new QWidget(overviewPanel_);
    auto* centred = new QVBoxLayout(holder);
    // As large as the picture: the rest of the corner is the list's.
    centred->setSizeConstraint(QLayout::SetFixedSize);
    overview_ = new Overview(*view_, canvas_, holder);
    centred->addWidget(overview_, 0, Qt::AlignHCenter | Qt::AlignBottom);
    overviewPanel_->setWidget(holder);
    armies_ = new ArmyPanel(
        [this](CellPos cell) {
            view_->CentreOnCell(cell.x, cell.y);
            view_->FlashCell(cell.x, cell.y);
        },
        [this](const QString& species, const QString& count) { host_.useArmy(species, count); },
        this);
    // The list above, the overview in the window's corner below it.
    addDockWidget(Qt::RightDockWidgetArea, armies_);
    addDockWidget(Qt::RightDockWidgetArea, overviewPanel_);
    // The list starts hidden; the action taken from it in BuildMenus shows it again and keeps its
    // own check mark in step.
    armies_->hide();
    BuildMenus(editActions);
    addActions(keyActions);
    resize(900, 700);
    view_->setFocus();
}

MapWindow::~MapWindow() = default;

void MapWindow::BuildMenus(const QList<QAction*>& editActions) {
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Zobrazit"));
    // Makes one entry of the view menu and adds it to the window too, so that its keys belong to
    // the whole window. The action is returned for the caller to connect or keep.
    auto item = [this, view](const QString& text, const char* name,
                             const QList<QKeySequence>& keys) {
        auto* action = view->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        addAction(action);
        return action;
    };
    connect(item(QString::fromUtf8("&Přiblížit"), "Priblizit",
                 {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}),
            &QAction::triggered, view_, &MapView::ZoomIn);
    connect(
        item(QString::fromUtf8("&Oddálit"), "Oddalit", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}),
        &QAction::triggered, view_, &MapView::ZoomOut);
    connect(item(QStringLiteral("&Celá mapa"), "CelaMapa", {QKeySequence(Qt::CTRL | Qt::Key_0)}),
            &QAction::triggered, view_, &MapView::FitMap);
    connect(item(QString::fromUtf8("&Skutečná velikost"), "SkutecnaVelikost",
                 {QKeySequence(Qt::CTRL | Qt::Key_1)}),
            &QAction::triggered, view_, &MapView::ActualSize);
    view->addSeparator();
    gridAction_ = item(QString::fromUtf8("&Mřížka"), "Mrizka", {QKeySequence(Qt::Key_G)});
    gridAction_->setCheckable(true);
    // The check mark is taken from the view before toggled is connected, so building the menu does
    // not call SetGridLines.
    gridAction_->setChecked(view_->GridLines());
    connect(gridAction_, &QAction::toggled, view_, &MapView::SetGridLines);
    overviewAction_ = overviewPanel_->toggleViewAction();
    overviewAction_->setText(QString::fromUtf8("P&řehled"));
    overviewAction_->setObjectName(QStringLiteral("Prehled1"));
    view->addAction(overviewAction_);
    armiesAction_ = armies_->toggleViewAction();
    armiesAction_->setText(QString::fromUtf8("&Armády"));
    armiesAction_->setObjectName(QStringLiteral("Armady1"));
    armiesAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    view->addAction(armiesAction_);
    addAction(armiesAction_);

    // The main window's undo and redo: one history, the same keys here.
    QMenu* edit = menuBar()->addMenu(QString::fromUtf8("Úpravy"));
    // The same action objects sit in both windows, so their text and enabled state stay shared.
    // addAction does not take ownership.
    for (QAction* action : editActions) {
        edit->addAction(action);
        addAction(action);
    }
    edit->addSeparator();
    RegionTools& tools = view_->Tools();
    // Each handler is run through Guarded, since one such as Paste can throw and Qt does not
    // support an exception leaving a slot. The handler is copied into the connection; the tools it
    // refers to have the view as their parent and last as long as it does.
    auto editItem = [this, edit](const QString& text, const char* name, QKeySequence key,
                                 auto&& handler) {
        auto* action = edit->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(this, handler); });
        return action;
    };
    editItem(QString::fromUtf8("Vybrat &vše"), "VybratVse", QKeySequence(Qt::CTRL | Qt::Key_A),
             [&tools] { tools.SelectAll(); });
    editItem(QStringLiteral("&Kopírovat"), "Kopirovat", QKeySequence(Qt::CTRL | Qt::Key_C),
             [&tools] { tools.Copy(); });
    editItem(QStringLiteral("V&yjmout"), "Vyjmout", QKeySequence(Qt::CTRL | Qt::Key_X),
             [&tools] { tools.Cut(); });
    editItem(QString::fromUtf8("V&ložit"), "Vlozit", QKeySequence(Qt::CTRL | Qt::Key_V),
             [this, &tools] {
                 // Under the pointer, or at the view's top left cell.
                 const auto at = view_->PointerCell();
                 tools.Paste(at ? *at : view_->AnyCellAt(QPoint(0, 0)));
             });
    // The pointer's cell matters when nothing is selected; a selection is cleared wherever the
    // pointer is.
    editItem(QStringLiteral("&Smazat"), "Smazat", QKeySequence(Qt::Key_Delete),
             [this, &tools] { tools.Delete(view_->PointerCell()); });
    edit->addSeparator();
    editItem(QString::fromUtf8("Změnit &velikost…"), "ZmenitVelikost", QKeySequence(),
             [this] { AskResize(); });

    // The shape modes, each with its letter while this window has the focus.
    QMenu* toolsMenu = menuBar()->addMenu(QString::fromUtf8("&Nástroje"));
    QToolBar* bar = addToolBar(QString::fromUtf8("Nástroje"));
    bar->setObjectName(QStringLiteral("NastrojePanel"));
    auto* modes = new QActionGroup(this);
    const struct {
        const char* text;
        const char* name;
        Qt::Key key;
        ToolMode mode;
    } entries[] = {
        {"Volně", "Volne", Qt::Key_D, ToolMode::Freehand},
        {"Čára", "Cara", Qt::Key_L, ToolMode::Line},
        {"Obdélník", "Obdelnik", Qt::Key_R, ToolMode::Rect},
        {"Obrys", "Obrys", Qt::Key_O, ToolMode::Outline},
        {"Výplň", "Vypln", Qt::Key_F, ToolMode::Fill},
        {"Výběr", "Vyber", Qt::Key_S, ToolMode::Select},
        {"Kapátko", "Kapatko", Qt::Key_I, ToolMode::Pick},
    };
    for (const auto& e : entries) {
        auto* action = toolsMenu->addAction(QString::fromUtf8(e.text));
        action->setObjectName(QLatin1String(e.name));
        action->setShortcut(QKeySequence(e.key));
        action->setCheckable(true);
        action->setChecked(e.mode == tools.Mode());
        modes->addAction(action);
        bar->addAction(action);
        addAction(action);
        // Copied because e refers to an array that is gone by the time the action fires.
        const ToolMode mode = e.mode;
        // triggered comes from the user and not from setChecked, so the ModeChanged handler below
        // can set the check mark without calling SetMode again. That handler also marks the right
        // entry when the mode changes by another path.
        connect(action, &QAction::triggered, this, [&tools, mode] { tools.SetMode(mode); });
        connect(&tools, &RegionTools::ModeChanged, action,
                [action, mode](ToolMode now) { action->setChecked(now == mode); });
    }
}

void MapWindow::AskResize() {
    const auto size = host_.size();
    // The dialog starts from a size held within 0 to GridMax, or from a default MapArea when the
    // host reports none.
    const MapArea current = size ? MapArea{std::clamp(size->columns(), 0, GridMax),
                                           std::clamp(size->rows(), 0, GridMax)}
                                 : MapArea{};
    ResizeDialog dialog(current, this);
    // exec blocks this window, and the WindowBlocked event it causes ends a stroke in progress,
    // see event(). Cancelling leaves the map as it was.
    if (dialog.exec() == QDialog::Accepted) {
        host_.resize(dialog.Size(), dialog.ChosenAnchor(), dialog.MoveWall());
    }
}

void MapWindow::UpdateTitle(bool modified) {
    setWindowTitle(QStringLiteral("Mapa - ") + host_.captionName());
    setWindowModified(modified);
}

// For changes that leave the map's size alone: the overview skips cells outside the size it stored
// at its last Rebuild. The army list is told of the map as a whole even for one cell.
void MapWindow::CellsChanged(const std::vector<CellPos>& cells) {
    view_->CellsChanged(cells);
    overview_->CellsChanged(cells);
    armies_->MapChanged(view_->Columns(), view_->Rows());
}

void MapWindow::MapChanged() {
    view_->MapChanged();
    overview_->Rebuild();
    armies_->MapChanged(view_->Columns(), view_->Rows());
}

bool MapWindow::event(QEvent* event) {
    // A stroke ends where the view can no longer see its release.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate) {
        view_->EndStroke();
    }
    return QMainWindow::event(event);
}

} // namespace kv
