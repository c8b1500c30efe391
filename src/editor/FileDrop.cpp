#include "editor/FileDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace {
// The file a drag brings, when it brings one local file and nothing else.
std::optional<QString> DraggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile()) {
        return std::nullopt;
    }
    return urls.constFirst().toLocalFile();
}
} // namespace

bool TakeFileDrop(QWidget* window, QObject* watched, QEvent* event,
                  const std::function<void(const QString&)>& open) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window) {
        return false;
    }
    // The drag enter and move events derive from the drop event.
    auto* drop = static_cast<QDropEvent*>(event);
    const auto file = DraggedFile(drop->mimeData());
    if (!file || !(drop->possibleActions() & Qt::CopyAction)) {
        return false;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        // Not inside the drop: the question and the open's messages are
        // modal, and the program the file came from waits for the drop to end.
        QTimer::singleShot(0, window, [open, path = *file] { open(path); });
    }
    return true;
}
