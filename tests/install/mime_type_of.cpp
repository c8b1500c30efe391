// Prints each file's MIME type as Qt's QMimeDatabase names it (by its name
// and, where the name leaves it open, its content), one a line, as Qt's file
// dialogs and file managers see it.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMimeDatabase db;
    for (int i = 1; i < argc; ++i) {
        const QMimeType type = db.mimeTypeForFile(QString::fromLocal8Bit(argv[i]));
        std::printf("%s\n", type.isValid() ? qPrintable(type.name()) : "(none)");
    }
    return 0;
}
