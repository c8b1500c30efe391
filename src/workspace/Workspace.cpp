#include "workspace/Workspace.h"

#include "platform/Controls.h"
#include "workspace/MapWindow.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace kv {

Workspace::Workspace(QMainWindow* form, MapHost host, QList<QAction*> editActions,
                     QList<QAction*> keyActions)
    : form_(form), host_(std::move(host)), editActions_(std::move(editActions)),
      keyActions_(std::move(keyActions)) {
    auto* menu = form->menuBar()->addMenu(QStringLiteral("Zobrazit"));
    menu->setObjectName(QStringLiteral("Zobrazit1"));
    mapAction_ = MenuItem(form, menu, QStringLiteral("&Mapa"), "Mapa1", {Qt::Key_F2});
    connect(mapAction_, &QAction::triggered, this, [this] { ShowMapWindow(); });
}

Workspace::~Workspace() {
    if (window_ != nullptr) {
        form_->removeEventFilter(this);
    }
}

void Workspace::ShowMapWindow() {
    if (window_ == nullptr) {
        window_ = std::make_unique<MapWindow>(host_, editActions_, keyActions_);
        window_->setWindowIcon(form_->windowIcon());
        window_->UpdateTitle(form_->isWindowModified());
        window_->MapChanged();
        // The caption follows the main window's: its name and its marker.
        connect(form_, &QWidget::windowTitleChanged, window_.get(),
                [this] { window_->UpdateTitle(form_->isWindowModified()); });
        form_->installEventFilter(this);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Workspace::CellsChanged(const std::vector<CellPos>& cells) {
    if (window_ != nullptr) {
        window_->CellsChanged(cells);
    }
}

void Workspace::MapChanged() {
    if (window_ != nullptr) {
        window_->MapChanged();
    }
}

bool Workspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::ModifiedChange && window_ != nullptr) {
        window_->UpdateTitle(form_->isWindowModified());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv
