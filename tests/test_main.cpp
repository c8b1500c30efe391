// The main of the test programs. The window's tests are built with
// KV_TEST_WIDGETS and get the QApplication their widgets need; the others a
// QGuiApplication for the images and text codecs.
#ifdef KV_TEST_WIDGETS
#include "platform/AppStyle.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this binary at build time, outside CTest's
    // environment: never depend on a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TestApplication app(argc, argv);
    // The editor's name, as its own main sets it: dialogs show it.
    TestApplication::setApplicationName("KV");
#ifdef KV_TEST_WIDGETS
    UseEditorStyle(); // as the editor's main: the window is tested in its own style
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
