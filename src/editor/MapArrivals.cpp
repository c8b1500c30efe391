/*
 * Opens maps that come from outside the window. A path from the command line opens without a
 * question, while a dropped file first asks mayLeave_.
 */
#include "editor/MapArrivals.h"

#include "editor/FileDrop.h"
#include "editor/Guarded.h"

#include <QFileInfo>
#include <QWidget>

MapArrivals::MapArrivals(QWidget* window, std::function<bool()> mayLeave,
                         std::function<void(const QString&)> open)
    : window_(window), mayLeave_(std::move(mayLeave)), open_(std::move(open)) {
    // Anywhere on the window (TakeDrop).
    window->setAcceptDrops(true);
}

void MapArrivals::OpenFromCommandLine(const QString& fileName) {
    // Named as the open dialog would name it: in full.
    Guarded(window_, [&] { open_(QFileInfo(fileName).absoluteFilePath()); });
}

bool MapArrivals::TakeDrop(QObject* watched, QEvent* event) {
    return TakeFileDrop(window_, watched, event, [this](const QString& path) {
        // Runs from a timer after TakeFileDrop has returned, so a guard around TakeDrop would not
        // catch what this throws.
        Guarded(window_, [&] {
            if (mayLeave_()) {
                open_(path);
            }
        });
    });
}
