// Ctrl+V into every text field of the window, whatever the clipboard holds.
#include "WindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>

namespace {

struct Clipboard {
    const char* what;
    std::function<QMimeData*()> make; // nullptr: the clipboard is cleared
    QString pasted;                   // what a paste adds
};

QMimeData* Text(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

// The text fields with the widget that takes the keys.
std::vector<std::pair<QString, QWidget*>> TextFields(TForm1& form) {
    std::vector<std::pair<QString, QWidget*>> fields = {{QStringLiteral("Memo1"), form.Memo1},
                                                        {QStringLiteral("Edit1"), form.Edit1},
                                                        {QStringLiteral("Edit2"), form.Edit2}};
    for (QComboBox* combo : form.findChildren<QComboBox*>()) {
        if (combo->isEditable()) {
            fields.emplace_back(combo->objectName(), combo->lineEdit());
        }
    }
    return fields;
}

QString TextOf(QWidget* field) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        return memo->toPlainText();
    }
    return static_cast<QLineEdit*>(field)->text();
}

void SetTextAtEnd(QWidget* field, const QString& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        memo->setPlainText(text);
        memo->moveCursor(QTextCursor::End);
    } else {
        static_cast<QLineEdit*>(field)->setText(text);
        static_cast<QLineEdit*>(field)->end(false);
    }
}

} // namespace

// An X clipboard that nobody owns (a fresh session, or its owner has quit)
// reaches Qt as data with no formats at all; a text control that looks at
// the first format of what it pastes must not take that for granted.
TEST_F(WindowTest, PasteIntoEveryTextFieldWhateverTheClipboardHolds) {
    const Clipboard clipboards[] = {
        {"no formats", [] { return new QMimeData; }, QString()},
        {"cleared", nullptr, QString()},
        {"HTML only",
         [] {
             auto* data = new QMimeData;
             data->setHtml(QStringLiteral("<b>5</b>"));
             return data;
         },
         QString()},
        {"an image only",
         [] {
             auto* data = new QMimeData;
             data->setImageData(QImage(2, 2, QImage::Format_RGB32));
             return data;
         },
         QString()},
        {"text", [] { return Text(QStringLiteral("7")); }, QStringLiteral("7")},
        {"markdown first",
         [] {
             auto* data = new QMimeData;
             data->setData(QStringLiteral("text/markdown"), "*7*");
             data->setText(QStringLiteral("7"));
             return data;
         },
         QStringLiteral("7")},
    };
    const auto fields = TextFields(*form);
    ASSERT_EQ(fields.size(), 12u); // the memo, two line edits, nine drop-down fields
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Clipboard& c : clipboards) {
        for (const auto& [name, field] : fields) {
            // "4" and "47" leave every field's change handler quiet.
            SetTextAtEnd(field, QStringLiteral("4"));
            if (c.make) {
                clipboard->setMimeData(c.make());
            } else {
                clipboard->clear();
            }
            field->setFocus();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(TextOf(field), QStringLiteral("4") + c.pasted)
                << "pasting " << c.what << " into " << name.toStdString();
        }
    }
    clipboard->clear();
}
