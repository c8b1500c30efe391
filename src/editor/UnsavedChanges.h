// A changed map is never left without asking: whether the map differs from
// the one last opened or saved, shown by the window's caption marker, and the
// question before it goes.
#pragma once

#include "mapfile/MapFile.h"
#include "mapfile/MapSnapshot.h"

#include <QString>
#include <functional>

class QWidget;

class UnsavedChanges {
public:
    // `edited` gives the map's texts as the user edits them (its cells are
    // the grid's); `saveAs` saves through the dialog, true when the map was
    // written; `mapName` names the map as the caption does.
    UnsavedChanges(QWidget* window, std::function<kv::MapFields()> edited,
                   std::function<bool()> saveAs, std::function<QString()> mapName);

    // The map as it is now becomes the one last opened or saved.
    void Take();
    // The map matches no file: leaving it asks.
    void Forget();
    // Recomputes whether the map differs, and marks the caption so.
    void Update();
    // Whether the map may give way (to another or to the program's end): it
    // has not changed, or the user saved it or chose to discard it. A failed
    // save throws.
    bool MayLeave();

private:
    QWidget* window_;
    std::function<kv::MapFields()> edited_;
    std::function<bool()> saveAs_;
    std::function<QString()> mapName_;
    kv::MapSnapshot saved_;
};
