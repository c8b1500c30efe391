// The editor's start-up exactly as its entry point does it, but ending once
// the window has been painted: the start-up benchmark times this program.
#include "first_paint.h"
#include "hlavni.h"
#include "platform/Dialogs.h"

int main(int argc, char* argv[]) {
    KeepNoSettings();
    QApplication app(argc, argv);
    QApplication::setApplicationName("KV");
    TForm1 form;
    return ExecUntilFirstPaint(form);
}
