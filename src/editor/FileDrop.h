// A map file dropped on a window.
#pragma once

#include <QString>
#include <functional>

class QEvent;
class QObject;
class QWidget;

// Takes the drag events of one local file over `window` (also over its fields
// and memo, which would take the file's name as text; not over its dialogs)
// and, once a drop has ended, calls `open` with the file's path. True when the
// event was taken.
bool TakeFileDrop(QWidget* window, QObject* watched, QEvent* event,
                  const std::function<void(const QString&)>& open);
