// The keys of undo and redo, and the text fields' own undo and redo.
#pragma once

class QKeyEvent;
class QObject;

enum class EditKey { None, Undo, Redo };

// The keys of the window's undo and redo.
EditKey EditKeyOf(const QKeyEvent* key);

// Undoes or redoes the typing in `target` when it is a text field (a line,
// the edit of a drop-down field, the memo); false for anything else.
bool UndoRedoInTextField(QObject* target, EditKey key, bool act);
