#include "editor/UnsavedChanges.h"

#include "model/MapModel.h"
#include "platform/Dialogs.h"

#include <QWidget>

UnsavedChanges::UnsavedChanges(QWidget* window, std::function<kv::MapFields()> edited,
                               std::function<bool()> saveAs, std::function<QString()> mapName)
    : window_(window), edited_(std::move(edited)), saveAs_(std::move(saveAs)),
      mapName_(std::move(mapName)) {}

void UnsavedChanges::Take() {
    saved_.Take(edited_(), kv::MapGrid);
    Update();
}

void UnsavedChanges::Forget() {
    saved_.Forget();
    Update();
}

void UnsavedChanges::Update() {
    // Compared, not flagged: undoing back to the saved map clears the marker.
    window_->setWindowModified(saved_.Differs(edited_(), kv::MapGrid));
}

bool UnsavedChanges::MayLeave() {
    Update(); // a stroke still held, say
    if (!window_->isWindowModified()) {
        return true;
    }
    switch (AskSaveChanges(window_, mapName_())) {
    case ChangesAnswer::Save:
        return saveAs_();
    case ChangesAnswer::Discard:
        return true;
    case ChangesAnswer::Stay:
        break;
    }
    return false;
}
