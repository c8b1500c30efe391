// The least a Qt Widgets program does to show a main window: the start-up
// benchmark's baseline.
#include "first_paint.h"

#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    return ExecUntilFirstPaint(window);
}
