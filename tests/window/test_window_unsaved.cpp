// A changed map is never left without asking: the caption's marker, the
// question on each road away from the map, maps named on the command line
// and maps dropped on the window.
#include "PickFile.h"
#include "WindowFixture.h"

#include "editor/MapArrivals.h"
#include "model/Errors.h"
#include "platform/FieldText.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <vector>

using namespace kv;

namespace {

const QString Title = QStringLiteral("Kavrel Map Editor - ");

QString Question(const QString& name) {
    return QString::fromUtf8("Confirm, question, &Yes|&No|Cancel: Uložit změny v mapě ") + name +
           QStringLiteral("?");
}

// Answers the modal dialogs as they come, one step each, in order, and logs
// what each was. A dialog beyond the steps is logged and rejected, so that a
// fault shows in the log instead of hanging the test.
class DialogScript {
public:
    using Step = std::function<void(QWidget*)>;

    explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    QStringList log;

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || !w->isVisible()) {
            return;
        }
        log << Describe(w);
        if (next_ < steps_.size()) {
            steps_[next_++](w);
        } else {
            log.last() += QStringLiteral(" (unexpected)");
            static_cast<QDialog*>(w)->reject();
        }
    }

    static QString Describe(QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            return dialog->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("save dialog")
                                                                   : QStringLiteral("open dialog");
        }
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) {
            return QStringLiteral("another dialog");
        }
        QStringList buttons; // Yes, No, Cancel, whatever the style's order
        for (QAbstractButton* b : box->buttons()) {
            buttons << b->text();
        }
        std::ranges::sort(buttons, [](const QString& a, const QString& b) {
            return QString(a).remove(QLatin1Char('&')) > QString(b).remove(QLatin1Char('&'));
        });
        const QString icon = box->icon() == QMessageBox::Question   ? QStringLiteral("question")
                             : box->icon() == QMessageBox::Critical ? QStringLiteral("critical")
                                                                    : QStringLiteral("other");
        return box->windowTitle() + QStringLiteral(", ") + icon + QStringLiteral(", ") +
               buttons.join(QLatin1Char('|')) + QStringLiteral(": ") + box->text();
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

// The steps a user takes in a dialog.
DialogScript::Step Press(const QString& text) {
    return [text](QWidget* w) {
        for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
        static_cast<QDialog*>(w)->reject();
    };
}
DialogScript::Step PressEsc() {
    return [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); };
}
DialogScript::Step CloseByTitleBar() {
    return [](QWidget* w) { w->close(); };
}
// Picks `path` in a file dialog, or cancels it when empty.
DialogScript::Step Pick(const QString& path) {
    return [path](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        PickFile(dialog, path);
    };
}

void WriteMap(const QString& path, const QByteArray& name) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<world>\r\n<name>" + name + "</name>\r\n<width>3</width>\r\n</world>\r\n");
}

// Press and release at the centre of cell (x, y): one stroke.
void ClickCell(TForm1& f, int x, int y) {
    const QPoint p((x - 1) * CellSize + CellSize / 2, (y - 1) * CellSize + CellSize / 2);
    QTest::mousePress(f.Im, Qt::LeftButton, {}, p);
    QTest::mouseRelease(f.Im, Qt::LeftButton, {}, p);
}

} // namespace

// The caption is the plain one exactly while the map is as last opened or
// saved; any edit of it marks it, and undoing the edit clears the mark.
// What is no part of the map (tools, army fields, zoom, the memo's wrapping)
// never marks it.
TEST_F(WindowTest, CaptionMarksTheMapWhileItDiffersFromTheFile) {
    const QString plain = Title + QStringLiteral("bez nazvu");
    const QString marked = plain + QStringLiteral("*");
    EXPECT_EQ(Caption(*form), plain);
    EXPECT_EQ(form->windowTitle(), plain + QStringLiteral("[*]")); // Qt's marker in place

    const struct {
        const char* what;
        std::function<void()> edit;
        std::function<void()> undo; // none: the edit is no change of the map
    } edits[] = {
        {"the name", [&] { QTest::keyClicks(form->Edit1, QStringLiteral("x")); },
         [&] { QTest::keyClick(form->Edit1, Qt::Key_Backspace); }},
        {"the max field", [&] { Type(form->ComboBox6, QStringLiteral("0")); },
         [&] { QTest::keyClick(form->ComboBox6->lineEdit(), Qt::Key_Backspace); }},
        {"the width, cut to 100", [&] { Type(form->ComboX, QStringLiteral("5")); },
         [&] { Paste(form->ComboX, QStringLiteral("10")); }},
        {"the width, failing to convert",
         [&] {
             SeenBox seen;
             AnswerNextBox(seen);
             Paste(form->ComboX, QStringLiteral("1.5"));
             EXPECT_EQ(seen.title, QStringLiteral("KV"));
         },
         [&] { Paste(form->ComboX, QStringLiteral("10")); }},
        {"the speed, its letter dropped", [&] { Type(form->ComboBox2, QStringLiteral("1x")); },
         [&] { Paste(form->ComboBox2, QStringLiteral("3")); }},
        {"the description", [&] { QTest::keyClicks(form->Memo1, QStringLiteral("Ok")); },
         [&] {
             QTest::keyClick(form->Memo1, Qt::Key_Backspace);
             QTest::keyClick(form->Memo1, Qt::Key_Backspace);
         }},
        {"a cell painted",
         [&] {
             form->IbazClick();
             ClickCell(*form, 3, 2);
         },
         [&] {
             form->InormClick();
             ClickCell(*form, 3, 2);
         }},
        {"a tool picked", [&] { form->IskClick(); }, nullptr},
        {"grass painted on grass",
         [&] {
             form->InormClick();
             ClickCell(*form, 1, 1);
         },
         nullptr},
        {"the army count", [&] { Type(form->ComboHmyz, QStringLiteral("7")); }, nullptr},
        {"the zoom",
         [&] {
             form->Panel2DblClick();
             Paste(form->ComboBox3, QStringLiteral("8"));
             Paste(form->ComboBox3, QStringLiteral("20"));
         },
         nullptr},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        e.edit();
        if (!e.undo) {
            EXPECT_EQ(Caption(*form), plain);
            continue;
        }
        EXPECT_EQ(Caption(*form), marked);
        e.undo();
        EXPECT_EQ(Caption(*form), plain);
    }

    // A "[*]" in the name shows as it is, marked or not.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a[*].XML"));
    ASSERT_TRUE(form->SaveMap(path));
    EXPECT_EQ(Caption(*form), Title + path);
    QTest::keyClicks(form->Edit1, QStringLiteral("x"));
    EXPECT_EQ(Caption(*form), Title + path + QStringLiteral("*"));
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(Caption(*form), Title + path);

    // A map read only in part is no file's map.
    const QString bad = dir.filePath(QStringLiteral("bad.XML"));
    WriteMap(bad, "N</name><width>x");
    EXPECT_THROW(form->LoadMap(bad), ConvertError);
    EXPECT_EQ(Caption(*form), Title + bad + QStringLiteral("*"));
    form->LoadMap(path);
    EXPECT_EQ(Caption(*form), Title + path);
}

// Each road away from a changed map asks first, and goes on only after "&No"
// or a save that went through; with no change, none asks.
TEST_F(WindowTest, EveryRoadAwayFromAChangedMapAsksFirst) {
    QTemporaryDir dir;
    const QString mapA = dir.filePath(QStringLiteral("A.XML"));
    const QString mapB = dir.filePath(QStringLiteral("B.XML"));
    const QString saveTo = dir.filePath(QStringLiteral("saved.XML"));
    const QString nowhere = dir.filePath(QStringLiteral("no folder/saved.XML"));
    WriteMap(mapA, "A");
    WriteMap(mapB, "B");
    const QByteArray bytesA = ReadAll(mapA);

    const struct {
        const char* name;
        std::function<void(TForm1&)> take;
        bool opens; // leaving, the road shows the open dialog
    } roads[] = {
        {"Esc", [](TForm1& f) { QTest::keyClick(f.Edit1, Qt::Key_Escape); }, false},
        {"Konec", [](TForm1& f) { f.Konec1->trigger(); }, false},
        {"the title bar", [](TForm1& f) { f.windowHandle()->close(); }, false},
        {"opening another map", [](TForm1& f) { f.Otevt1->trigger(); }, true},
    };
    const QString question = Question(mapA);
    const QString failed = QStringLiteral("KV, critical, OK: Invalid filename.");
    const struct {
        const char* name;
        bool changed;
        std::vector<DialogScript::Step> steps;
        QStringList dialogs; // before a road's open dialog
        bool leaves;
        bool saves;
    } answers[] = {
        {"no change", false, {}, {}, true, false},
        {"Yes", true, {Press("&Yes"), Pick(saveTo)}, {question, "save dialog"}, true, true},
        {"Yes, the save dialog cancelled",
         true,
         {Press("&Yes"), Pick(QString())},
         {question, "save dialog"},
         false,
         false},
        {"Yes, the save failing",
         true,
         {Press("&Yes"), Pick(nowhere), Press("OK")},
         {question, "save dialog", failed},
         false,
         false},
        {"No", true, {Press("&No")}, {question}, true, false},
        {"Cancel", true, {Press("Cancel")}, {question}, false, false},
        {"Esc", true, {PressEsc()}, {question}, false, false},
        {"the question's title bar", true, {CloseByTitleBar()}, {question}, false, false},
    };
    for (const auto& road : roads) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(road.name) + ", " + answer.name);
            QFile::remove(saveTo);
            form.reset();
            ResetEditorState();
            form = std::make_unique<TForm1>();
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            form->LoadMap(mapA);
            if (answer.changed) {
                QTest::keyClicks(form->Edit1, QStringLiteral("x"));
            }
            std::vector<DialogScript::Step> steps = answer.steps;
            QStringList dialogs = answer.dialogs;
            if (road.opens && answer.leaves) {
                steps.push_back(Pick(mapB));
                dialogs << QStringLiteral("open dialog");
            }
            DialogScript script(steps);
            road.take(*form);

            EXPECT_EQ(script.log, dialogs);
            const bool left = road.opens ? Caption(*form) == Title + mapB : !form->isVisible();
            EXPECT_EQ(left, answer.leaves);
            EXPECT_EQ(ReadAll(mapA), bytesA); // never written in place
            EXPECT_EQ(QFile::exists(saveTo), answer.saves);
            if (answer.saves) {
                EXPECT_TRUE(ReadAll(saveTo).contains("<name>Ax</name>"));
            }
            if (!answer.leaves) {
                EXPECT_TRUE(form->isVisible());
                EXPECT_EQ(form->Edit1->text(), QStringLiteral("Ax"));
                EXPECT_EQ(Caption(*form), Title + mapA + QStringLiteral("*"));
            }
        }
    }
}

// A map file dropped anywhere on the window opens, also over a text field
// that would take its name as text; a changed map asks first.
TEST_F(WindowTest, AMapDroppedOnTheWindowOpens) {
    QTemporaryDir dir;
    const QString mapA = dir.filePath(QStringLiteral("A.XML"));
    const QString mapB = dir.filePath(QStringLiteral("B.XML"));
    WriteMap(mapA, "A");
    WriteMap(mapB, "B");
    // Sends a drag's entry and its drop; whether each was taken.
    auto drop = [&](QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropped);
        EXPECT_EQ(enter.isAccepted(), dropped.isAccepted());
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    };

    // Not one local file: left to the control beneath.
    for (const QList<QUrl>& urls :
         {QList<QUrl>{QUrl(QStringLiteral("https://example.org/A.XML"))},
          QList<QUrl>{QUrl::fromLocalFile(mapA), QUrl::fromLocalFile(mapB)}}) {
        EXPECT_FALSE(drop(form.get(), urls));
    }

    // Unchanged: opens at once.
    {
        DialogScript script({});
        ASSERT_TRUE(drop(form->Edit1, {QUrl::fromLocalFile(mapA)}));
        ASSERT_TRUE(WaitFor([&] { return Caption(*form) == Title + mapA; }));
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("A"));
        EXPECT_TRUE(script.log.isEmpty()) << script.log.join('\n').toStdString();
    }
    // Changed: "Cancel" keeps it, "&No" lets the dropped map in.
    QTest::keyClicks(form->Edit1, QStringLiteral("x"));
    for (const QString& press : {QStringLiteral("Cancel"), QStringLiteral("&No")}) {
        SCOPED_TRACE(press.toStdString());
        DialogScript script({Press(press)});
        ASSERT_TRUE(drop(form->Memo1->viewport(), {QUrl::fromLocalFile(mapB)}));
        ASSERT_TRUE(WaitFor([&] { return !script.log.isEmpty(); }));
        QTest::qWait(20);
        EXPECT_EQ(script.log, QStringList{Question(mapA)});
    }
    EXPECT_EQ(Caption(*form), Title + mapB);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("B"));
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
}

// `KV_MapEditor FILE` opens FILE as Open would, named in full; a missing file
// gets Open's message. More than one name is a usage error.
TEST_F(WindowTest, AMapNamedOnTheCommandLineOpens) {
    QTemporaryDir dir;
    WriteMap(dir.filePath(QStringLiteral("A.XML")), "A");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    SeenBox seen;
    AnswerNextBox(seen);
    form->Arrivals().OpenFromCommandLine(QStringLiteral("missing.XML"));
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.text, QStringLiteral("Soubor ") + dir.filePath(QStringLiteral("missing.XML")) +
                             QStringLiteral(" neexistuje, nebo nejde otevrit!"));
    EXPECT_EQ(Caption(*form), Title + QStringLiteral("bez nazvu"));
    form->Arrivals().OpenFromCommandLine(QStringLiteral("A.XML"));
    QDir::setCurrent(before);
    EXPECT_EQ(Caption(*form), Title + dir.filePath(QStringLiteral("A.XML")));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("A"));
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("3"));

    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    editor.setProcessEnvironment(env);
    editor.start(QStringLiteral(KV_EDITOR_PATH), {QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(editor.waitForFinished(20000));
    EXPECT_EQ(editor.exitCode(), 2);
    EXPECT_TRUE(editor.readAllStandardError().contains("usage:"));
}
