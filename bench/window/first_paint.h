// Shows a window and, once its first frame is painted, writes the time of
// that moment (CLOCK_MONOTONIC, in nanoseconds) and the process's resident
// memory then (kB, as /proc/self/status has it) to standard output and ends
// the event loop: what the start-up benchmark counts as "shown". The
// editor's launcher and the empty window share it, so both stop at the same
// point, and neither's clean-up is counted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

// The process's resident memory in kB, 0 when it cannot be read.
inline long long ResidentKb() {
    long long kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, "VmRSS:", 6) == 0) {
                kb = std::atoll(line + 6);
                break;
            }
        }
        std::fclose(f);
    }
    return kb;
}

class ReportFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Runs once this paint is done, children included.
            QTimer::singleShot(0, qApp, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld %lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                            ResidentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

// `shown` runs right after the window is shown, as a program's own start
// does its first work there.
inline int ExecUntilFirstPaint(QWidget& window, const std::function<void()>& shown = {}) {
    ReportFirstPaint filter;
    window.installEventFilter(&filter);
    window.show();
    if (shown) {
        shown();
    }
    return QApplication::exec();
}
