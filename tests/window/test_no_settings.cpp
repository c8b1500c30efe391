// The editor keeps nothing between runs: its file dialogs neither read the
// state Qt's dialog stores in the user's folders nor write any there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Everything beneath `dir`, hidden entries too, relative to it.
QStringList EntriesUnder(const QString& dir) {
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(dir).relativeFilePath(it.next());
    }
    found.sort();
    return found;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The window opens a map and saves it through both dialogs in a process of
// its own, whose home and XDG folders are private and empty but for the
// state a former dialog would have stored after visiting another folder.
TEST(NoSettings, FileDialogsNeitherReadNorWriteStoredState) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    const QStringList privateDirs = {QStringLiteral("home"),  QStringLiteral("config"),
                                     QStringLiteral("cache"), QStringLiteral("data"),
                                     QStringLiteral("state"), QStringLiteral("runtime")};
    for (const QString& name : privateDirs + QStringList{"maps", "planted"}) {
        ASSERT_TRUE(top.mkdir(name)) << name.toStdString();
    }
    ASSERT_TRUE(QFile::setPermissions(top.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString maps = top.filePath("maps");
    const QByteArray planted = QUrl::fromLocalFile(top.filePath("planted")).toEncoded();
    // Another folder everywhere, and the other view.
    const QByteArray stored = "[FileDialog]\nhistory=" + planted + "\nlastVisited=" + planted +
                              "\nshortcuts=" + planted + "\nsidebarWidth=300\nviewMode=Detail\n";
    const QString storedPath = top.filePath("config/QtProject.conf");
    ASSERT_TRUE(WriteAll(storedPath, stored));
    ASSERT_TRUE(WriteAll(maps + "/in.XML", "<width>3</width>"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", top.filePath("home"));
    env.insert("XDG_CONFIG_HOME", top.filePath("config"));
    env.insert("XDG_CACHE_HOME", top.filePath("cache"));
    env.insert("XDG_DATA_HOME", top.filePath("data"));
    env.insert("XDG_STATE_HOME", top.filePath("state"));
    env.insert("XDG_RUNTIME_DIR", top.filePath("runtime"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(maps);
    child.start(KV_DIALOG_CHILD, {maps + "/in.XML", maps + "/out.XML"});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    // Both dialogs started in the working folder, as in a first run, in the
    // list view; nothing of the stored state shows.
    const QString shown = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 9) << shown.toStdString();
    for (int dialog = 0; dialog < 2; ++dialog) {
        EXPECT_EQ(lines[4 * dialog].toStdString(), "start " + maps.toStdString());
        EXPECT_EQ(lines[4 * dialog + 1].toStdString(), "view List");
        EXPECT_TRUE(lines[4 * dialog + 2].startsWith("history "));
        EXPECT_TRUE(lines[4 * dialog + 3].startsWith("sidebar "));
    }
    EXPECT_FALSE(shown.contains(top.filePath("planted"))) << shown.toStdString();
    // The map the user picked was opened and saved: the dialogs really ran.
    EXPECT_TRUE(ReadAll(maps + "/out.XML").contains("<width>3</width>"));

    // Nothing was written anywhere in the private folders.
    for (const QString& name : privateDirs) {
        const QStringList expected =
            name == u"config" ? QStringList{QStringLiteral("QtProject.conf")} : QStringList{};
        EXPECT_EQ(EntriesUnder(top.filePath(name)), expected) << name.toStdString();
    }
    EXPECT_EQ(ReadAll(storedPath), stored);
    EXPECT_EQ(EntriesUnder(top.filePath("planted")), QStringList{});
    EXPECT_EQ(EntriesUnder(maps), (QStringList{"in.XML", "out.XML"}));
}
