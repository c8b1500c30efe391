// A map that comes to the window from outside it: the file named on the
// command line, or a map file dropped on the window.
#pragma once

#include <QString>
#include <functional>

class QEvent;
class QObject;
class QWidget;

class MapArrivals {
public:
    // `mayLeave` asks whether the map shown may give way to another;
    // `open` opens the map at a path. Their errors reach `window`'s error
    // display.
    MapArrivals(QWidget* window, std::function<bool()> mayLeave,
                std::function<void(const QString&)> open);

    // Opens the map named on the command line, as Open would.
    void OpenFromCommandLine(const QString& fileName);
    // A drop of one local file, as the window's event filter sees it: opened
    // once the drop has ended, if the map shown may go. True when the event
    // was taken.
    bool TakeDrop(QObject* watched, QEvent* event);

private:
    QWidget* window_;
    std::function<bool()> mayLeave_;
    std::function<void(const QString&)> open_;
};
