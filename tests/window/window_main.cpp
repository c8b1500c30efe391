#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Discovery runs this binary at build time, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("KV");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
