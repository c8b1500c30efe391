/*
 * Decides whether the map differs from its last snapshot, and asks before it is left. Edited
 * gathers the texts, saved_ keeps the snapshot, and Update compares the two, along with MapGrid,
 * to set the window's modified flag, which MayLeave then reads.
 */
#include "editor/UnsavedChanges.h"

#include "editor/Guarded.h"
#include "model/MapModel.h"
#include "platform/Dialogs.h"
#include "platform/MemoText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>

UnsavedChanges::UnsavedChanges(QWidget* window, std::function<kv::MapFields()> fields,
                               const QPlainTextEdit* memo, std::function<bool()> saveAs,
                               std::function<QString()> mapName)
    : window_(window), fields_(std::move(fields)), memo_(memo), saveAs_(std::move(saveAs)),
      mapName_(std::move(mapName)) {}

kv::MapFields UnsavedChanges::Edited() const {
    kv::MapFields f = fields_();
    // Takes paragraphs, not displayed lines, so that a new wrap width is no change. They are
    // appended, so fields_ must leave the description empty.
    for (QTextBlock block = memo_->document()->begin(); block.isValid(); block = block.next()) {
        f.description.push_back(MemoLineBytes(block.text()));
    }
    return f;
}

void UnsavedChanges::Take() {
    saved_.Take(Edited(), kv::MapGrid);
    Update();
}

void UnsavedChanges::Forget() {
    saved_.Forget();
    Update();
}

void UnsavedChanges::Update() {
    // Compared, not flagged: undoing back to the saved map clears the marker.
    window_->setWindowModified(saved_.Differs(Edited(), kv::MapGrid));
}

void UnsavedChanges::Follow(const QList<QComboBox*>& fields, const QList<QLineEdit*>& lines) {
    // Bound to the window, which cuts these bindings before it goes.
    auto update = [this] { Guarded(window_, [this] { Update(); }); };
    for (QComboBox* field : fields) {
        QObject::connect(field->lineEdit(), &QLineEdit::textEdited, window_, update);
        // A pick from the list does not emit textEdited, so it needs a binding of its own. Texts
        // set by the program emit neither signal.
        QObject::connect(field, &QComboBox::activated, window_, update);
    }
    for (QLineEdit* line : lines) {
        QObject::connect(line, &QLineEdit::textEdited, window_, update);
    }
    QObject::connect(memo_, &QPlainTextEdit::textChanged, window_, update);
}

bool UnsavedChanges::MayLeave() {
    Update(); // a stroke still held, say
    if (!window_->isWindowModified()) {
        return true;
    }
    switch (AskSaveChanges(window_, mapName_())) {
    case ChangesAnswer::Save:
        // False when the file dialog or the overwrite question is declined, so the map stays.
        return saveAs_();
    case ChangesAnswer::Discard:
        return true;
    case ChangesAnswer::Stay:
        break;
    }
    return false;
}
