#include "editor/UndoCommands.h"

#include "editor/EditKeys.h"
#include "editor/Guarded.h"
#include "model/EditHistory.h"
#include "model/MapModel.h"
#include "platform/Controls.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

UndoCommands::UndoCommands(QMainWindow* window, kv::EditHistory& history,
                           std::function<void(const kv::UndoneStep&)> stepped,
                           std::function<bool(const QObject*)> mapStepsIn)
    : window_(window), history_(history), stepped_(std::move(stepped)),
      mapStepsIn_(std::move(mapStepsIn)) {
    auto* edit = window->menuBar()->addMenu(QString::fromUtf8("Úpravy"));
    edit->setObjectName(QStringLiteral("Upravy1"));
    // The keys act anywhere in the window; a text field with the keyboard
    // keeps them its own (TakeKey).
    zpet1_ = MenuItem(window, edit, QString::fromUtf8("&Zpět"), "Zpet1", {Qt::CTRL | Qt::Key_Z});
    znovu1_ = MenuItem(window, edit, QStringLiteral("Zno&vu"), "Znovu1",
                       {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    connect(zpet1_, &QAction::triggered, this,
            [this] { Guarded(window_, [this] { Zpet1Click(); }); });
    connect(znovu1_, &QAction::triggered, this,
            [this] { Guarded(window_, [this] { Znovu1Click(); }); });
}

void UndoCommands::Zpet1Click() {
    UndoOrRedo(true);
}

void UndoCommands::Znovu1Click() {
    UndoOrRedo(false);
}

void UndoCommands::UndoOrRedo(bool undo) {
    const auto step = undo ? history_.Undo(kv::MapGrid) : history_.Redo(kv::MapGrid);
    UpdateUndoActions();
    if (step) {
        stepped_(*step);
    }
}

void UndoCommands::UpdateUndoActions() {
    zpet1_->setEnabled(history_.CanUndo());
    znovu1_->setEnabled(history_.CanRedo());
}

std::optional<bool> UndoCommands::TakeKey(QObject* watched, QEvent* event) {
    // In a text field with the keyboard, undo and redo are the field's own,
    // as in every program: the keys reach the field instead of the window's
    // menu, and each field undoes and redoes by the same keys, whichever of
    // them the platform's fields know. The size fields' changes are steps of
    // the map's history, so there the keys undo and redo the map's steps.
    if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) ||
        watched != QApplication::focusWidget() ||
        !window_->isAncestorOf(QApplication::focusWidget())) {
        return std::nullopt;
    }
    const EditKey key = EditKeyOf(static_cast<QKeyEvent*>(event));
    const bool press = event->type() == QEvent::KeyPress;
    if (key == EditKey::None) {
        return std::nullopt;
    }
    if (mapStepsIn_(watched)) {
        event->accept();
        if (press) {
            Guarded(window_, [&] { UndoOrRedo(key == EditKey::Undo); });
        }
        return press;
    }
    if (UndoRedoInTextField(watched, key, press)) {
        event->accept();
        return press;
    }
    return std::nullopt;
}
