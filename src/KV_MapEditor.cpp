#include "editor/MapArrivals.h"
#include "hlavni.h"
#include "platform/AppStyle.h"
#include "platform/Dialogs.h"
#include "platform/FontWarmup.h"

#include <QApplication>
#include <QFile>
#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    // A file-size limit must fail a save with "Disk full", not kill the editor.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before anything can read or write Qt's settings: the editor keeps none.
    KeepNoSettings();
    FontWarmup fonts;
    QApplication app(argc, argv);
    // Read by now; and nothing of Qt's, not even the application's end on a
    // usage error, may meet fontconfig while it is being read.
    fonts.Wait();
    // Qt has taken its own options out of the arguments: what is left is the
    // map to open, if any.
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [MAP]\n", argv[0]);
        return 2;
    }
    // The error display is captioned with the application's title. No display
    // name is set: Qt would append it to the window's caption.
    QApplication::setApplicationName("KV");
    UseEditorStyle();
    TForm1 form;
    form.show();
    if (argc == 2) {
        // The name's bytes as given: the open finds the file by them.
        form.Arrivals().OpenFromCommandLine(QFile::decodeName(argv[1]));
    }
    return QApplication::exec();
}
