// Answering a file dialog as a user typing a name and pressing its button.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QWidget>

// Picks `path` in a shown file dialog and accepts it as its Open or Save
// button does (QFileDialog's own accept). The dialog leaves a focused name
// field as the user typed it, so selectFile changes nothing there once the
// dialog's activation has given the field the focus, which may come before
// or after the dialog is first seen: the focus goes first.
inline void PickFile(QFileDialog* dialog, const QString& path) {
    if (QWidget* focused = dialog->focusWidget()) {
        focused->clearFocus();
    }
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
}
