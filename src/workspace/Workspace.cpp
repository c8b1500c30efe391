/*
 * Creates the map window at the first ShowMapWindow and from then on passes it the map's changes
 * and the main window's caption state. Changes reported before that are dropped, which loses
 * nothing, since a new window gets a full MapChanged before it is shown.
 */
#include "workspace/Workspace.h"

#include "platform/Controls.h"
#include "workspace/MapWindow.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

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

// The event filter is installed only together with the window, so window_ tells whether there is
// one to remove. The form must still exist here.
Workspace::~Workspace() {
    if (window_ != nullptr) {
        form_->removeEventFilter(this);
    }
}

void Workspace::ShowMapWindow() {
    if (window_ == nullptr) {
        window_ = std::make_unique<MapWindow>(host_, editActions_, keyActions_);
        window_->setWindowIcon(form_->windowIcon());
        PlaceBesideForm();
        window_->UpdateTitle(form_->isWindowModified());
        // With the window as context, the connection below ends when the window is destroyed.
        window_->MapChanged();
        // The caption follows the main window's: its name and its marker.
        connect(form_, &QWidget::windowTitleChanged, window_.get(),
                [this] { window_->UpdateTitle(form_->isWindowModified()); });
        // Needed besides the title signal: a change of the modified flag alone leaves the title
        // text as it is and sends only a ModifiedChange event.
        form_->installEventFilter(this);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Workspace::PlaceBesideForm() {
    // First shown to the right of the main window, where the screen has room
    // for it; beside the main window rather than over it.
    const QScreen* screen = form_->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect main = form_->frameGeometry();
    const int left = main.right() + 8;
    // With the form's right edge at 899 and the screen's at 1919, left is 907 and at most 1012
    // pixels remain. Below 400 the window keeps its own size and place.
    const int width = std::min(window_->width(), room.right() - left);
    if (width >= 400) {
        window_->resize(width, std::min(window_->height(), room.bottom() - main.top() - 40));
        window_->move(left, main.top());
    }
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

// Only watches: the event goes on to the form, as the base class returns false.
bool Workspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::ModifiedChange && window_ != nullptr) {
        window_->UpdateTitle(form_->isWindowModified());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv
