#include "WindowFixture.h"

#include "model/Cp1250.h"

#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>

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
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavrel Map Editor - ") + path);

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
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavrel Map Editor - bez nazvu"));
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

    QString filter;
    AnswerFileDialog(path, nullptr, &filter);
    form->Otevt1->trigger();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavrel Map Editor - ") + path);
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("5"));
    EXPECT_EQ(form->ComboY->currentText(), QStringLiteral("4"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Louka & les"));
    EXPECT_EQ(form->ComboBox2->currentText(), QStringLiteral("2.5"));
    EXPECT_EQ(form->Memo1->toPlainText(), QString::fromUtf8("První řádek\nDruhý"));
    EXPECT_EQ(MapGrid[5][4].kind, KindSk);
    EXPECT_EQ(MapGrid[5][4].unitCount, 300);
    EXPECT_EQ(form->Im->size(), QSize(100, 80));
}

TEST_F(WindowTest, OpenOfAMissingFileShowsTheEditorsMessage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("R&D.XML"));
    SeenBox seen;
    AnswerFileDialog(path);
    AnswerNextBox(seen);
    form->Otevt1->trigger();
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.text, QStringLiteral("Soubor ") + path + " neexistuje, nebo nejde otevrit!");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavrel Map Editor - bez nazvu"));
}

TEST_F(WindowTest, OpenFailingHalfWayKeepsWhatWasRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.XML"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<name>N</name><width>1x</width><author>A</author>");
    f.close();
    SetFieldText(form->Edit2, "kept");
    SeenBox seen;
    AnswerFileDialog(path);
    AnswerNextBox(seen);
    form->Otevt1->trigger();
    EXPECT_EQ(seen.title, QStringLiteral("KV"));
    EXPECT_EQ(seen.text, QStringLiteral("'1x' is not a valid integer value."));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavrel Map Editor - ") + path);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("N"));
    EXPECT_EQ(form->ComboX->currentText(), QStringLiteral("1x"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("kept"));
    EXPECT_EQ(form->Im->size(), QSize(200, 200)); // not redrawn
}
