#include "platform/Dialogs.h"

#include "Vypocet.h"
#include "model/Errors.h"
#include "platform/Cp1250.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

using namespace kv;

namespace {
// A modal box with the stop icon and one "OK", the default and the answer to
// Esc.
void ShowStopBox(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
} // namespace

void ShowError(QWidget* parent, const QString& message) {
    // The doubled "&" keeps an access-key label from swallowing it; the box
    // shows what such a label would.
    // UTF-8, not Windows-1250: the message names a file as the user picked it,
    // and "&" never occurs inside a multi-byte character.
    const std::string shown = LabelShownText(ShowErrorLabel(message.toStdString()));
    ShowStopBox(parent, QStringLiteral("Error"), QString::fromStdString(shown));
}

void ShowErrorDisplay(QWidget* parent, const std::string& message) {
    ShowStopBox(parent, QStringLiteral("KV"), FromCp1250(ErrorDisplayText(message)));
}

// The dialog asks for QSettings(UserScope, "QtProject"), which is always in
// the native format, an INI file on Linux: a default format of the program's
// own would not reach it. So the folders of both file formats lie in Qt's
// resources instead, where no file exists and none can be made: QSettings
// finds nothing to read, judges the place unwritable, makes no folder or
// lock file and touches no disk.
void KeepNoSettings() {
    static const bool done = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
                QSettings::setPath(format, scope, QStringLiteral(":/kv-no-settings"));
            }
        }
        return true;
    }();
    (void)done;
}

// The filter takes ".XML" in any letter case, as map files on Linux are often
// ".xml". Each command keeps its dialog, a child of the window, for the whole
// run: every new dialog left 20 to 40 KB behind in Qt, most of it in the
// pixmap cache, which keeps the drawn pictures of each dialog's own icons
// under keys no later dialog asks for.
std::optional<QString> AskMapFile(QWidget* parent, const char* name, const QString& title,
                                  QFileDialog::AcceptMode mode) {
    const QString objectName = QString::fromLatin1(name);
    auto* dialog = parent->findChild<QFileDialog*>(objectName, Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) {
        KeepNoSettings();
        dialog = new QFileDialog(parent, title);
        dialog->setObjectName(objectName);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(mode);
        // Opening accepts names of missing files (LoadMap says so); saving
        // never asks about overwriting here (SaveMap asks itself).
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        // The list of names, as the old dialogs showed; with no stored state
        // Qt would open its detailed view, which also keeps about 1 KB more
        // for every showing.
        dialog->setViewMode(QFileDialog::List);
        dialog->setNameFilter(QStringLiteral("Tarvo XML (*.[Xx][Mm][Ll])"));
    }
    QPointer<QFileDialog> guard(dialog);
    const int result = dialog->exec();
    if (guard.isNull()) {
        return std::nullopt;
    }
    // The name field's list of completions outlives the dialog's closing
    // (and may pop up late, when a folder it waited for is read): left
    // open, it would take every key and click from the window.
    if (auto* completer = dialog->findChild<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        completer->popup()->hide();
    }
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

bool AskOverwrite(QWidget* parent, const QString& fileName) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QString::fromUtf8("Chcete přepsat soubor ") + fileName + QStringLiteral(" ?"),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Closing the question by its title bar counts as No: overwriting a file
    // the user did not confirm loses data.
    return box.clickedButton() == yes;
}

ChangesAnswer AskSaveChanges(QWidget* parent, const QString& mapName) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QString::fromUtf8("Uložit změny v mapě ") + mapName + QStringLiteral("?"),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    // Only "&No" discards: a box closed any other way keeps the map.
    if (box.clickedButton() == yes) {
        return ChangesAnswer::Save;
    }
    return box.clickedButton() == no ? ChangesAnswer::Discard : ChangesAnswer::Stay;
}
