// The window benchmarks run on the X server DISPLAY names, or under the
// offscreen platform when none is set, with an application object for the
// editor's window; the programs they start inherit the platform.
#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char* argv[]) {
    // On the X server DISPLAY names, as users start the editor; offscreen
    // when there is none.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
