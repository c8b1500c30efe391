// The one-line fields with texts of megabytes: every action answers about as
// fast as with a short text, the text is kept whole through edits, saves and
// opens, and the width field's conversion error quotes a bounded piece.
#include "WindowFixture.h"

#include "platform/Cp1250.h"
#include "platform/FieldText.h"
#include "platform/LineField.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

using kv::FromCp1250;

namespace {

using Clock = std::chrono::steady_clock;

// Several MiB of Windows-1250 text: every byte from the space up but "<"
// (letters with háčeks, digits, signs, spaces) in a fixed pseudo-random
// order, or digits only.
std::string LongText(std::size_t bytes, bool digits) {
    std::string text(bytes, '7');
    std::uint32_t x = 2463534242u;
    for (char& c : text) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = digits ? static_cast<char>('0' + x % 10) : static_cast<char>(0x20 + x % 0xE0);
        c = c == '<' ? '>' : c; // a "<" would end the text in a map file
    }
    return text;
}

QLineEdit* LineOf(QWidget* field) {
    auto* combo = qobject_cast<QComboBox*>(field);
    return combo != nullptr ? combo->lineEdit() : static_cast<QLineEdit*>(field);
}

std::string TextOf(QWidget* field) {
    auto* combo = qobject_cast<QComboBox*>(field);
    return combo != nullptr ? FieldText(combo) : FieldText(static_cast<QLineEdit*>(field));
}

void SetText(QWidget* field, const std::string& text) {
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        SetFieldText(combo, text);
    } else {
        SetFieldText(static_cast<QLineEdit*>(field), text);
    }
}

// Closes each error box as soon as it is shown, keeping what it said.
class BoxCloser {
public:
    BoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->done(0);
            }
        });
        timer_.start(1);
    }
    QStringList texts;

private:
    QTimer timer_;
};

enum class Action { Click, End, Letter, SelectAll, Focus, Paste };

void Act(Action action, TForm1& form, QLineEdit* line) {
    switch (action) {
    case Action::Click:
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        break;
    case Action::End:
        QTest::keyClick(line, Qt::Key_End);
        break;
    case Action::Letter:
        QTest::keyClick(line, Qt::Key_A);
        break;
    case Action::SelectAll:
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        break;
    case Action::Focus:
        form.Im->setFocus();
        QApplication::processEvents();
        line->setFocus();
        break;
    case Action::Paste: // replaces the text with the clipboard's
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        break;
    }
    QApplication::processEvents();
    form.repaint();
}

// The fastest of three runs of `action`, in seconds, on a field holding
// `text`, or for a paste holding "12" with `text` on the clipboard.
double Fastest(Action action, TForm1& form, QWidget* field, const std::string& text) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        SetText(field, action == Action::Paste ? std::string("12") : text);
        if (action == Action::Paste) {
            QGuiApplication::clipboard()->setText(FromCp1250(text));
        }
        LineOf(field)->setFocus();
        QApplication::processEvents();
        form.repaint();
        const auto t0 = Clock::now();
        Act(action, form, LineOf(field));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        if (action == Action::Paste) {
            EXPECT_EQ(TextOf(field).size(), text.size()) << "the paste is held whole";
        }
    }
    return best;
}

// The fastest of three conversions of `bytes` from the clipboard's UTF-16
// to the field's Windows-1250: the least a field must do with a text it
// takes, a paste or a map's.
double ConvertTime(const std::string& bytes) {
    const QString text = FromCp1250(bytes);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        const std::string converted = kv::ToCp1250(text);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        EXPECT_EQ(converted.size(), bytes.size());
    }
    return best;
}

} // namespace

// Each action on a text of 8 MiB against the same action on a short one and
// against converting the text once, all in this run: an action may carry
// the long text a few times (the window compares the map with the one saved
// at every edit, the width field keeps its history and its error), never lay
// it out. Qt's own field took over 100 ms per action at 1 MiB, growing with
// the length, and the error box seconds.
TEST_F(WindowTest, LongTextsInTheFieldsAnswerAsShortOnesDo) {
    const std::string digits = LongText(8 << 20, true);
    const std::string letters = LongText(8 << 20, false);
    const struct {
        QWidget* field;
        const std::string& text;
        const char* shortText;
    } fields[] = {
        {form->Edit1, letters, "Pole"},
        {form->ComboBox2, digits, "12"},
        {form->ComboBox4, digits, "12"},
        // Too large an integer, or no integer, so that a paste raises the
        // conversion error's box.
        {form->ComboX, digits, "1.5"},
    };
    const std::pair<Action, const char*> actions[] = {
        {Action::Click, "click"},        {Action::End, "End"},
        {Action::Letter, "a letter"},    {Action::SelectAll, "select all"},
        {Action::Focus, "focus change"}, {Action::Paste, "a paste"},
    };
    BoxCloser closer;
    const double convert = ConvertTime(letters);
    for (const auto& f : fields) {
        for (const auto& [action, name] : actions) {
            SCOPED_TRACE(f.field->objectName().toStdString() + ", " + name);
            const double shortTime = Fastest(action, *form, f.field, f.shortText);
            const double longTime = Fastest(action, *form, f.field, f.text);
            EXPECT_LT(longTime, 100 * shortTime + 10 * convert)
                << "long " << longTime * 1e3 << " ms, short " << shortTime * 1e3
                << " ms, a conversion " << convert * 1e3 << " ms";
        }
    }
    SetFieldText(form->ComboX, "10");
    // Every paste into the width field raised the box; each quoted a bounded piece.
    ASSERT_FALSE(closer.texts.isEmpty());
    for (const QString& text : closer.texts) {
        EXPECT_LE(text.size(), 100);
    }
}

// The conversion error's box quotes a rejected text up to 60 characters
// as it is, a longer one by its first 60 and "...".
TEST_F(WindowTest, TheConversionErrorQuotesABoundedPiece) {
    // Integers too large for the conversion.
    const std::string sixty = LongText(60, true);
    const struct {
        std::string typed;
        std::string quoted;
    } cases[] = {
        {"1.5", "1.5"},
        {sixty, sixty},
        {sixty + "1", sixty + "..."},
        {LongText(8 << 20, true), LongText(60, true) + "..."},
    };
    for (const auto& c : cases) {
        SeenBox seen;
        AnswerNextBox(seen);
        SetFieldText(form->ComboX, "10");
        form->ComboX->lineEdit()->setFocus();
        QGuiApplication::clipboard()->setText(FromCp1250(c.typed));
        QTest::keyClick(form->ComboX->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->ComboX->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(seen.title, QStringLiteral("KV"));
        EXPECT_EQ(seen.text, FromCp1250("'" + c.quoted + "' is not a valid integer value."));
        EXPECT_EQ(FieldText(form->ComboX), c.typed); // kept whole, as typed
    }
    SetFieldText(form->ComboX, "10");
}

// Editing a long text: what each key does to the text the field holds. The
// field shows its beginning and end with a gap between them; Context
// characters on each side of it.
TEST_F(WindowTest, EditingALongTextWorksOnTheWholeText) {
    const std::string text = LongText(3 << 20, false);
    const auto n = static_cast<std::size_t>(TEdit::Context);
    const std::size_t gap = text.size() - n; // where the end shown begins
    const struct {
        const char* what;
        std::function<void(QLineEdit*)> keys;
        std::string expected;
    } cases[] = {
        {"End, then a letter", [](QLineEdit* e) { QTest::keyClicks(e, "x"); }, text + "x"},
        {"Home, then a letter",
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClicks(e, "x");
         },
         "x" + text},
        {"select all, then a letter",
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(e, "xy");
         },
         "xy"},
        {"Backspace right after the gap",
         [n](QLineEdit* e) {
             e->setCursorPosition(static_cast<int>(n) + 1);
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         std::string(text).erase(gap - 1, 1)},
        {"Delete right before the gap",
         [n](QLineEdit* e) {
             e->setCursorPosition(static_cast<int>(n));
             QTest::keyClick(e, Qt::Key_Delete);
         },
         std::string(text).erase(n, 1)},
        {"typing on both sides of the gap",
         [n](QLineEdit* e) {
             e->setCursorPosition(static_cast<int>(n));
             QTest::keyClicks(e, "<");
             QTest::keyClick(e, Qt::Key_Right);
             QTest::keyClicks(e, ">");
         },
         std::string(text).insert(gap, ">").insert(n, "<")},
        {"a selection across the gap, deleted",
         [n](QLineEdit* e) {
             e->setSelection(static_cast<int>(n) - 2, 5);
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         std::string(text).erase(n - 2, gap + 2 - (n - 2))},
        {"select all, a letter, undo",
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(e, "xy");
             QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
         },
         text},
        {"undo, then redo",
         [](QLineEdit* e) {
             QTest::keyClicks(e, "xy");
             QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
             QTest::keyClick(e, Qt::Key_Y, Qt::ControlModifier);
         },
         text + "xy"},
        {"cut all, paste twice",
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
         },
         text + text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFieldText(form->Edit1, text);
        form->Edit1->setFocus();
        ASSERT_LT(form->Edit1->text().size(), 4 * TEdit::Context); // shown in part
        c.keys(form->Edit1);
        EXPECT_TRUE(FieldText(form->Edit1) == c.expected)
            << FieldText(form->Edit1).size() << " bytes, not " << c.expected.size();
    }
    // Copied across the gap: the whole text.
    SetFieldText(form->Edit1, text);
    QTest::keyClick(form->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->Edit1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(kv::ToCp1250(QGuiApplication::clipboard()->text()) == text);
}

// The longest texts a map file may hold come back byte for byte: a name of
// almost 64 MiB opened and saved again, and an 8 MiB paste into each field,
// saved as pasted.
TEST_F(WindowTest, LongFieldTextsAreSavedByteForByte) {
    QTemporaryDir dir;
    const std::string name = LongText(64 * 1024 * 1024 - 4096, false);
    const std::string map = "<name>" + name + "</name><width>3</width><height>2</height>";
    const QString first = dir.filePath(QStringLiteral("first.XML"));
    std::ofstream(first.toStdString(), std::ios::binary) << map;
    form->LoadMap(first);
    EXPECT_TRUE(FieldText(form->Edit1) == name);
    const QString saved = dir.filePath(QStringLiteral("saved.XML"));
    const QString again = dir.filePath(QStringLiteral("again.XML"));
    form->SaveMap(saved);
    form->LoadMap(saved);
    form->SaveMap(again);
    const QByteArray bytes = ReadAll(saved);
    EXPECT_TRUE(bytes.contains("<name>" + QByteArray::fromStdString(name) + "</name>"));
    EXPECT_TRUE(bytes == ReadAll(again));

    const std::string pasted = LongText(8 << 20, true);
    QGuiApplication::clipboard()->setText(FromCp1250(pasted));
    for (QWidget* field :
         {static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->Edit2),
          static_cast<QWidget*>(form->ComboBox2), static_cast<QWidget*>(form->ComboBox4)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        SetText(field, "1");
        QLineEdit* line = LineOf(field);
        line->setFocus();
        if (field == form->Edit2) {
            // Through the field's menu.
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                        line->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(line, &menuEvent);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            const QList<QAction*> items = menu->actions();
            const auto paste = std::find_if(items.begin(), items.end(), [](QAction* a) {
                return a->text().startsWith(QLineEdit::tr("&Paste"));
            });
            ASSERT_NE(paste, items.end());
            (*paste)->trigger();
            menu->close();
        } else {
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_TRUE(TextOf(field) == pasted);
        EXPECT_LT(line->text().size(), 4 * TEdit::Context);
    }
    const QString pastedMap = dir.filePath(QStringLiteral("pasted.XML"));
    form->SaveMap(pastedMap);
    const QByteArray written = ReadAll(pastedMap);
    const QByteArray text = QByteArray::fromStdString(pasted);
    for (const char* tag : {"name", "author", "speed", "limit"}) {
        EXPECT_TRUE(written.contains(QByteArray("<") + tag + ">" + text + "</" + tag + ">")) << tag;
    }
}
