// Shows a window and, once its first frame is painted, writes the time of
// that moment (CLOCK_MONOTONIC, in nanoseconds) to standard output and ends
// the event loop: what the start-up benchmark counts as "shown". The
// editor's launcher and the empty window share it, so both stop at the same
// point, and neither's clean-up is counted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

class ReportFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Runs once this paint is done, children included.
            QTimer::singleShot(0, qApp, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

inline int ExecUntilFirstPaint(QWidget& window) {
    ReportFirstPaint filter;
    window.installEventFilter(&filter);
    window.show();
    return QApplication::exec();
}
