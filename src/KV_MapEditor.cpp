#include "hlavni.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <csignal>

int main(int argc, char* argv[]) {
    // A file-size limit must fail a save with "Disk full", not kill the editor.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before anything can read or write Qt's settings: the editor keeps none.
    KeepNoSettings();
    QApplication app(argc, argv);
    // The error display is captioned with the application's title. No display
    // name is set: Qt would append it to the window's caption.
    QApplication::setApplicationName("KV");
    TForm1 form;
    form.show();
    return QApplication::exec();
}
