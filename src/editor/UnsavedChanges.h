// A changed map is never left without asking: whether the map differs from
// the one last opened or saved, shown by the window's caption marker, and the
// question before it goes.
#pragma once

#include "mapfile/MapFile.h"
#include "mapfile/MapSnapshot.h"

#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class UnsavedChanges {
public:
    // `fields` gives the map's field texts, and `memo` its description, as
    // the user edits them (its cells are the grid's); `saveAs` saves through
    // the dialog, true when the map was written; `mapName` names the map as
    // the caption does.
    UnsavedChanges(QWidget* window, std::function<kv::MapFields()> fields,
                   const QPlainTextEdit* memo, std::function<bool()> saveAs,
                   std::function<QString()> mapName);

    // The map as it is now becomes the one last opened or saved.
    void Take();
    // The map matches no file: leaving it asks.
    void Forget();
    // Recomputes whether the map differs, and marks the caption so.
    void Update();
    // Every edit of the map's texts may change the map: updates after each
    // edit or pick of `fields`, each edit of `lines`, each change of the memo.
    // Called once the fields' own handlers are bound, so that it runs after
    // them, also when one of them failed.
    void Follow(const QList<QComboBox*>& fields, const QList<QLineEdit*>& lines);
    // Whether the map may give way (to another or to the program's end): it
    // has not changed, or the user saved it or chose to discard it. A failed
    // save throws.
    bool MayLeave();

private:
    // The map as the user edits it: the field texts and the memo's
    // paragraphs as typed.
    kv::MapFields Edited() const;

    QWidget* window_;
    std::function<kv::MapFields()> fields_;
    const QPlainTextEdit* memo_;
    std::function<bool()> saveAs_;
    std::function<QString()> mapName_;
    kv::MapSnapshot saved_;
};
