// The editor's message boxes and its map file dialogs.
#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>
#include <string>

class QWidget;

// The editor's own error box: "Error", error icon, one "OK".
void ShowError(QWidget* parent, const QString& message);
// The application's error display: captioned "KV", stop icon, one "OK".
void ShowErrorDisplay(QWidget* parent, const std::string& message);

// The editor keeps nothing between runs, yet Qt's file dialog stores its
// folder, history and view in the user's configuration and reads them back
// in the next run. After this call no QSettings that finds its file by
// organisation and application name reads or writes anything. The program's entry calls it first;
// AskMapFile calls it too, so every program that shows the dialogs is safe.
void KeepNoSettings();

// The map file dialogs: one filter, no default extension. `name` names the
// dialog, which the parent keeps for later calls. Returns the chosen path, or
// nothing when cancelled.
std::optional<QString> AskMapFile(QWidget* parent, const char* name, const QString& title,
                                  QFileDialog::AcceptMode mode);

// Asks whether the existing file `fileName` may be overwritten; true only for
// "Yes".
bool AskOverwrite(QWidget* parent, const QString& fileName);

// The answer to the question whether to save a changed map before it goes.
enum class ChangesAnswer { Save, Discard, Stay };

// Asks whether to save the changes in the map `mapName` (as the caption names
// it): "&Yes" saves, "&No" discards, "Cancel", Esc and the title bar's close
// stay with the map.
ChangesAnswer AskSaveChanges(QWidget* parent, const QString& mapName);
