// The editor's window, opening a map and saving it through its two file
// dialogs as a user would, then closing. It prints where each dialog started,
// its view, its folder history and its side bar, for the test that runs it in
// a private home folder.
//
// Usage: kvwindow_dialog_child OPEN_PATH SAVE_PATH
#include "PickFile.h"
#include "hlavni.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <cstdio>

namespace {

// Answers the next file dialog with `path`, once it is up, after printing
// what it shows.
void AcceptNextFileDialog(const QString& path) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        QStringList sidebar;
        for (const QUrl& url : dialog->sidebarUrls()) {
            sidebar << url.toString();
        }
        std::printf("start %s\nview %s\nhistory %s\nsidebar %s\n",
                    qPrintable(dialog->directory().absolutePath()),
                    dialog->viewMode() == QFileDialog::Detail ? "Detail" : "List",
                    qPrintable(dialog->history().join(QLatin1Char('|'))),
                    qPrintable(sidebar.join(QLatin1Char('|'))));
        PickFile(dialog, path);
    });
    timer->start();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("KV");
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OPEN_PATH SAVE_PATH\n", argv[0]);
        return 2;
    }
    {
        TForm1 form;
        form.show();
        AcceptNextFileDialog(QString::fromLocal8Bit(argv[1]));
        form.Otevt1->trigger();
        AcceptNextFileDialog(QString::fromLocal8Bit(argv[2]));
        form.Uloit1->trigger();
        // The dialogs end with the window: Qt's dialog stores its state then.
    }
    std::fflush(stdout);
    return 0;
}
