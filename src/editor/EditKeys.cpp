#include "editor/EditKeys.h"

#include "platform/LineField.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

// The keys of the window's undo and redo.
EditKey EditKeyOf(const QKeyEvent* key) {
    const QKeyCombination pressed = key->keyCombination();
    if (pressed == QKeyCombination(Qt::CTRL, Qt::Key_Z)) {
        return EditKey::Undo;
    }
    if (pressed == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
        pressed == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
        return EditKey::Redo;
    }
    return EditKey::None;
}

// Undoes or redoes the typing in `target` when it is a text field (a line,
// the edit of a drop-down field, the memo); false for anything else.
bool UndoRedoInTextField(QObject* target, EditKey key, bool act) {
    QLineEdit* line = qobject_cast<QLineEdit*>(target);
    if (auto* combo = qobject_cast<QComboBox*>(target)) {
        line = combo->lineEdit();
    }
    if (auto* edit = qobject_cast<TEdit*>(line)) {
        if (act) {
            key == EditKey::Undo ? edit->Undo() : edit->Redo();
        }
        return true;
    }
    if (line != nullptr) {
        if (act) {
            key == EditKey::Undo ? line->undo() : line->redo();
        }
        return true;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) {
        if (act) {
            key == EditKey::Undo ? memo->undo() : memo->redo();
        }
        return true;
    }
    return false;
}
