// Undo and redo of the map's edits: the "Úpravy" menu, its items offered
// only when they can act, and the keys of undo and redo wherever the keyboard
// is.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

class QAction;
class QEvent;
class QMainWindow;

namespace kv {
class EditHistory;
struct UndoneStep;
} // namespace kv

class UndoCommands : public QObject {
public:
    // Adds the menu to `window`'s menu bar, after the menus there. The window
    // records its edits in `history`. `stepped` runs after each undo or redo
    // that changed the map. `mapStepsIn` tells the fields whose changes are
    // steps of the map's history: there the keys undo and redo those steps.
    UndoCommands(QMainWindow* window, kv::EditHistory& history,
                 std::function<void(const kv::UndoneStep&)> stepped,
                 std::function<bool(const QObject*)> mapStepsIn);

    QAction* Undo() const { return zpet1_; }
    QAction* Redo() const { return znovu1_; }

    // The menu items' handlers.
    void Zpet1Click();
    void Znovu1Click();
    // Offers each item only when there is something to undo or redo: called
    // after every change of the history.
    void UpdateUndoActions();

    // The keys of undo and redo, as the window's event filter sees them: the
    // filter's answer when this took the event, nothing otherwise.
    std::optional<bool> TakeKey(QObject* watched, QEvent* event);

private:
    void UndoOrRedo(bool undo);

    QMainWindow* window_;
    kv::EditHistory& history_;
    std::function<void(const kv::UndoneStep&)> stepped_;
    std::function<bool(const QObject*)> mapStepsIn_;
    QAction* zpet1_ = nullptr;
    QAction* znovu1_ = nullptr;
};
