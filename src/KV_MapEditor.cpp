#include "hlavni.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The error display is captioned with the application's title. No display
    // name is set: Qt would append it to the window's caption.
    QApplication::setApplicationName("KV");
    TForm1 form;
    Form1 = &form;
    form.show();
    const int rc = QApplication::exec();
    Form1 = nullptr;
    return rc;
}
