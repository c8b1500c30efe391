// The editor's start-up exactly as its entry point does it, the map named on
// the command line opened too, but ending once the window has been painted:
// the start-up benchmark times this program.
#include "editor/MapArrivals.h"
#include "first_paint.h"
#include "hlavni.h"
#include "platform/AppStyle.h"
#include "platform/Dialogs.h"
#include "platform/FontWarmup.h"

#include <QFile>

int main(int argc, char* argv[]) {
    KeepNoSettings();
    FontWarmup fonts;
    QApplication app(argc, argv);
    // Read by now; and nothing of Qt's, not even the application's end on a
    // usage error, may meet fontconfig while it is being read.
    fonts.Wait();
    QApplication::setApplicationName("KV");
    UseEditorStyle();
    TForm1 form;
    return ExecUntilFirstPaint(form, [&] {
        if (argc == 2) {
            form.Arrivals().OpenFromCommandLine(QFile::decodeName(argv[1]));
        }
    });
}
