#include "PickFile.h"
#include "WindowFixture.h"

#include "model/Errors.h"
#include "platform/Cp1250.h"
#include "platform/FieldText.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace kv;

namespace {

// Answers the next file dialog with `path` (or cancels it when empty).
void AnswerFileDialog(const QString& path, QString* title = nullptr, QString* filter = nullptr) {
    OnNextModal<QFileDialog>([path, title, filter](QFileDialog* dialog) {
        if (title != nullptr) {
            *title = dialog->windowTitle();
        }
        if (filter != nullptr) {
            *filter = dialog->nameFilters().join(QLatin1Char(';'));
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        PickFile(dialog, path);
    });
}

} // namespace

TEST_F(WindowTest, SaveAsWritesTheMapAndNamesItInTheCaption) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapa")); // no extension is added
    SetFieldText(form->ComboX, "2");
    SetFieldText(form->ComboY, "1");
    MapGrid[2][1].kind = KindBaz;
    MapGrid[2][1].unitName = "Beru\x9Aka";
    MapGrid[2][1].unitCount = 1;
    QString title;
    QString filter;
    AnswerFileDialog(path, &title, &filter);
    form->Uloit1->trigger();
    EXPECT_EQ(title, QString::fromUtf8("Uložit mapu"));
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Tarvo XML")));
    const QByteArray bytes = ReadAll(path);
    EXPECT_EQ(bytes.size(), 352);
    EXPECT_TRUE(bytes.contains("<fld><id>1</id><t>1</t><u>Beru\x9Aka</u><c>1</c></fld>\r\n"));
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - ") + path);

    // Saving over it asks; No keeps the file, closing the question too.
    SetFieldText(form->Edit1, "changed");
    for (const QString& answer : {QStringLiteral("&No"), QString()}) {
        SeenBox seen;
        AnswerFileDialog(path);
        AnswerNextBox(seen, answer);
        form->Uloit1->trigger();
        EXPECT_EQ(seen.title, QStringLiteral("Confirm"));
        EXPECT_EQ(seen.text, QString::fromUtf8("Chcete přepsat soubor ") + path + " ?");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
        EXPECT_EQ(ReadAll(path), bytes);
    }
    SeenBox seen;
    AnswerFileDialog(path);
    AnswerNextBox(seen, QStringLiteral("&Yes"));
    form->Uloit1->trigger();
    EXPECT_TRUE(ReadAll(path).contains("<name>changed</name>"));
}

TEST_F(WindowTest, CancelledDialogsChangeNothing) {
    AnswerFileDialog(QString());
    form->Otevt1->trigger();
    AnswerFileDialog(QString());
    form->Uloit1->trigger();
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - bez nazvu"));
}

TEST_F(WindowTest, OpenReadsFieldsDescriptionAndGridAndRedraws) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml")); // lower case is offered too
    // Save a map, change everything, open it again.
    SetFieldText(form->ComboX, "5");
    SetFieldText(form->ComboY, "4");
    SetFieldText(form->Edit1, "Louka & les");
    SetFieldText(form->Edit2, "Autor");
    SetFieldText(form->ComboBox2, "2.5");
    form->Memo1->setPlainText(QString::fromUtf8("První řádek\nDruhý"));
    MapGrid[5][4].kind = KindSk;
    MapGrid[5][4].unitName = "Komár";
    MapGrid[5][4].unitCount = 300;
    AnswerFileDialog(path);
    form->Uloit1->trigger();
    ASSERT_TRUE(QFile::exists(path));

    SetFieldText(form->ComboX, "10");
    SetFieldText(form->Edit1, "x");
    form->Memo1->setPlainText(QStringLiteral("other"));
    ClearMap();
    form->SetFileName(QStringLiteral("bez nazvu"));

    // All of it is a change, which the open asks about first.
    SeenBox question;
    AnswerNextBox(question, QStringLiteral("&No"));
    QString filter;
    AnswerFileDialog(path, nullptr, &filter);
    form->Otevt1->trigger();
    EXPECT_EQ(question.title, QStringLiteral("Confirm"));
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - ") + path);
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("5"));
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("4"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Louka & les"));
    EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("2.5"));
    // Each line read is followed by a line break, as the lines were written.
    EXPECT_EQ(form->Memo1->toPlainText(), QString::fromUtf8("První řádek\nDruhý\n"));
    EXPECT_EQ(MapGrid[5][4].kind, KindSk);
    EXPECT_EQ(MapGrid[5][4].unitCount, 300);
    EXPECT_EQ(form->Im->size(), QSize(100, 80));
}

TEST_F(WindowTest, OpenOfAMissingFileShowsTheEditorsMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.XML")));
    // Named as picked: an "&", characters Windows-1250 lacks, a folder (which
    // the existence test does not count as a file). The first comes through
    // the dialog.
    bool throughDialog = true;
    for (const QString& name : {QStringLiteral("R&D.XML"), QString::fromUtf8("日本 € ✓.XML"),
                                QStringLiteral("folder.XML")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        SeenBox seen;
        AnswerNextBox(seen);
        if (throughDialog) {
            AnswerFileDialog(path);
            form->Otevt1->trigger();
            throughDialog = false;
        } else {
            form->LoadMap(path);
        }
        EXPECT_EQ(seen.title, QStringLiteral("Error"));
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.text, QStringLiteral("Soubor ") + path + " neexistuje, nebo nejde otevrit!");
        EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - bez nazvu"));
    }
}

TEST_F(WindowTest, DescriptionsComeBackByteForByte) {
    // Description values as a file holds them; each must be saved again
    // exactly. Lines short enough not to wrap in the memo.
    std::string everyByte;
    for (int b = 0; b < 256; ++b) {
        // A "<" ends a value in a map file: no value holds one.
        everyByte += static_cast<char>(b == '<' ? '>' : b);
        if (b % 4 == 3) {
            everyByte += "\r\n";
        }
    }
    const std::string values[] = {
        "",
        "A\r\n",
        "A\r\n\r\n",
        "A\r\n\r\n\r\n",
        "\r\n",
        "\r\n\r\n\r\n",
        "A\r\nB\r\n",
        "k\xA0lesu\r\n",        // a no-break space
        "a\nb\r\nc\rd\r\n",     // a lone LF and a lone CR stay inside their lines
        "\r\r\n\n\r\n\n\r\r\n", // lines of nothing but a CR, an LF, an LF and a CR
        "\v\f\r\n",             // the memo would break lines at these too
        everyByte,
    };
    QTemporaryDir dir;
    const std::string original = dir.filePath(QStringLiteral("in.XML")).toStdString();
    const QString saved = dir.filePath(QStringLiteral("out.XML"));
    for (const std::string& value : values) {
        SCOPED_TRACE(::testing::PrintToString(value));
        const std::string head = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<world>\r\n"
                                 "<width>2</width>\r\n<height>1</height>\r\n<description>";
        const std::string bytes = head + value + "</description>\r\n</world>\r\n";
        std::ofstream(original, std::ios::binary) << bytes;
        form->LoadMap(QString::fromStdString(original));
        QFile::remove(saved);
        form->SaveMap(saved);
        std::ifstream in(saved.toStdString(), std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), {}};
        const std::size_t from = file.find("<description>") + 13;
        EXPECT_EQ(file.substr(from, file.find("</description>") - from), value);
    }
}

TEST_F(WindowTest, OpenFailingHalfWayKeepsWhatWasRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.XML"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<name>N</name><width>1x</width><author>A</author>");
    f.close();
    SetFieldText(form->Edit2, "kept");
    ASSERT_TRUE(form->SaveMap(dir.filePath(QStringLiteral("kept.XML")))); // the open asks nothing
    SeenBox seen;
    AnswerFileDialog(path);
    AnswerNextBox(seen);
    form->Otevt1->trigger();
    EXPECT_EQ(seen.title, QStringLiteral("KV"));
    EXPECT_EQ(seen.text, QStringLiteral("'1x' is not a valid integer value."));
    // Named, and marked: what was read is not the file.
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - ") + path + "*");
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("N"));
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("1x"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("kept"));
    EXPECT_EQ(form->Im->size(), QSize(200, 200)); // not redrawn
}

namespace {
// By the path's bytes: QFile would decode them and write another file.
void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary).write(bytes.data(), bytes.size());
}
QByteArray ReadBytes(const QByteArray& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return QByteArray::fromStdString({std::istreambuf_iterator<char>(in), {}});
}
} // namespace

// Qt's fields cut texts at 32,767 characters by default; a map brings any.
TEST_F(WindowTest, FieldsHoldLongTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.XML"));
    const std::string name(40000, 'n');
    SetFieldText(form->Edit1, name);
    // Leading spaces are valid in a size: 40,000 of them, then "3".
    Paste(form->ComboX, QString(40000, QLatin1Char(' ')) + QStringLiteral("3"));
    EXPECT_EQ(FieldText(form->ComboX).size(), 40001u);
    EXPECT_EQ(form->Im->size(), QSize(60, 200));
    form->SaveMap(path);
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.contains("<name>" + QByteArray::fromStdString(name) + "</name>"));
    EXPECT_TRUE(bytes.contains("<width>" + QByteArray(40000, ' ') + "3</width>"));
}

// A file name whose bytes are no valid UTF-8 comes from Qt with replacement
// characters; the editor still opens and saves that very file, not the file
// the replacement characters would name.
TEST_F(WindowTest, NamesThatAreNoTextOpenAndSaveTheirOwnFile) {
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/mapa\x9a.XML";
    const QByteArray decoy = QFile::encodeName(dir.path()) + "/mapa\xEF\xBF\xBD.XML";
    WriteBytes(raw, "<width>3</width>");
    WriteBytes(decoy, "<width>7</width>");
    const QString shown = QFile::decodeName(raw);
    ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(FileSystemPath(shown), raw.toStdString());

    form->LoadMap(shown);
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("3"));
    SeenBox seen;
    AnswerNextBox(seen, QStringLiteral("&Yes"));
    form->SaveMap(shown);
    EXPECT_EQ(seen.title, QStringLiteral("Confirm"));
    EXPECT_TRUE(ReadBytes(raw).startsWith("<?xml"));
    EXPECT_EQ(ReadBytes(decoy), QByteArray("<width>7</width>"));
}

// Descriptions the memo could not lay out in time are refused before
// anything changes, not shown after minutes; the one-line fields take a text
// of any length.
TEST_F(WindowTest, MapsTooLargeToShowAreRefusedBeforeAnythingChanges) {
    QTemporaryDir dir;
    const struct {
        const char* what;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {"a description of 32,768 characters",
         "<description>" + QByteArray(16384 * 3, 'x').replace("xxx", "x\r\n") +
             "</description><width>4</width><x>",
         true},
        {"one character more", "<description>" + QByteArray(32768, 'x') + "</description><x>",
         false},
        {"millions of empty lines",
         "<description>" + QByteArray(64 * 1024 * 1024 - 32, '\n').replace("\n\n", "\r\n") +
             "</description><x>",
         false},
        {"a name of 600,000 characters", "<name>" + QByteArray(600000, 'n') + "</name><x>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("big.XML"));
        WriteBytes(QFile::encodeName(path), c.bytes);
        form->SetFileName(QStringLiteral("bez nazvu"));
        SetFieldText(form->ComboX, "10");
        form->Memo1->setPlainText(QStringLiteral("kept"));
        MapGrid[2][2].kind = KindZed;
        if (c.opens) {
            form->LoadMap(path);
            if (c.bytes.startsWith("<name>")) {
                EXPECT_EQ(FieldText(form->Edit1), std::string(600000, 'n'));
                continue;
            }
            EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("4"));
            EXPECT_EQ(form->MemoLines().size(), 16384u);
            continue;
        }
        try {
            form->LoadMap(path);
            ADD_FAILURE() << "opened";
        } catch (const UserError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Mapu nelze zobrazit")) << e.what();
        }
        // Still the changed map it was.
        EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - bez nazvu*"));
        EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("kept"));
        EXPECT_EQ(MapGrid[2][2].kind, KindZed);
    }
}

// A pipe with no writer once froze the window in its open; a pipe as the
// save target was replaced by a file. Both now fail at once and change
// nothing.
TEST_F(WindowTest, APipeIsNeitherOpenedNorReplaced) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.XML"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    EXPECT_THROW(form->LoadMap(fifo), UserError);
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - bez nazvu"));
    SeenBox seen;
    AnswerNextBox(seen, QStringLiteral("&Yes"));
    EXPECT_THROW(form->SaveMap(fifo), UserError);
    EXPECT_TRUE(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
    EXPECT_EQ(Caption(*form), QStringLiteral("Kavrel Map Editor - bez nazvu"));
}
