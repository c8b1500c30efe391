// The one-line fields with long texts: each action a user takes in a field
// (a click, End, a letter typed, select all, the focus leaving and coming
// back, a paste replacing the text, and in the width field the conversion
// error's box) on a long text against the same action on a short one, in
// the same run. "ratio" is long over short; the fields keep it small
// whatever the length, up to the largest text a map file may hold.
#include "hlavni.h"
#include "model/MapModel.h"
#include "platform/FieldText.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The fields of the campaign: the name, the speed, the limit and the width.
struct Field {
    const char* name;
    QWidget* (*widget)(TForm1&);
};
const Field Fields[] = {
    {"Edit1", [](TForm1& f) -> QWidget* { return f.Edit1; }},
    {"ComboBox2", [](TForm1& f) -> QWidget* { return f.ComboBox2; }},
    {"ComboBox4", [](TForm1& f) -> QWidget* { return f.ComboBox4; }},
    {"ComboX", [](TForm1& f) -> QWidget* { return f.ComboX; }},
};

QLineEdit* LineOf(QWidget* field) {
    auto* combo = qobject_cast<QComboBox*>(field);
    return combo != nullptr ? combo->lineEdit() : static_cast<QLineEdit*>(field);
}

void SetText(QWidget* field, const std::string& text) {
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        SetFieldText(combo, text);
    } else {
        SetFieldText(static_cast<QLineEdit*>(field), text);
    }
}

// What one action does; `text` is the field's text of the run, which the
// paste puts on the clipboard.
enum Action { Click, End, Letter, SelectAll, Focus, Paste };
const char* const ActionNames[] = {"click", "End", "letter", "select_all", "focus", "paste"};

void Act(Action action, TForm1& form, QWidget* field, const std::string& text) {
    QLineEdit* line = LineOf(field);
    switch (action) {
    case Click:
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        break;
    case End:
        QTest::keyClick(line, Qt::Key_End);
        break;
    case Letter:
        QTest::keyClick(line, Qt::Key_A);
        break;
    case SelectAll:
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        break;
    case Focus:
        form.Im->setFocus();
        QApplication::processEvents();
        line->setFocus();
        break;
    case Paste:
        (void)text; // on the clipboard already
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        break;
    }
    QApplication::processEvents();
    form.repaint();
}

// Seconds for one action on a field holding `text` (for a paste: holding a
// short text, the clipboard holding `text`). The field is set up untimed.
double TimeAction(Action action, TForm1& form, QWidget* field, const std::string& text) {
    SetText(field, action == Paste ? std::string("12") : text);
    if (action == Paste) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    }
    LineOf(field)->setFocus();
    QApplication::processEvents();
    form.repaint();
    const auto t0 = Clock::now();
    Act(action, form, field, text);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Closes every error box as soon as it is shown: the width field's long
// texts are no integers, so its edits raise the conversion error, and the
// box belongs to the action.
class BoxCloser {
public:
    BoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->done(0);
            }
        });
        timer_.start(1);
    }

private:
    QTimer timer_;
};

// A long text: digits, or (mixed) every byte of the code page from the space
// up in a fixed pseudo-random order, words of letters, digits, signs and
// spaces, the harder for Qt to lay out.
std::string LongText(std::size_t bytes, bool mixed) {
    std::string text(bytes, '7');
    if (mixed) {
        std::uint32_t x = 2463534242u;
        for (char& c : text) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(0x20 + x % 0xE0);
        }
    }
    return text;
}

// range(0): the field; range(1): the action; range(2): the long text's
// length in KiB; range(3): 1 for a mixed text. The short text is "12".
void BM_FieldAction(benchmark::State& state) {
    const Field& field = Fields[state.range(0)];
    const auto action = static_cast<Action>(state.range(1));
    const std::string longText =
        LongText(static_cast<std::size_t>(state.range(2)) * 1024, state.range(3) != 0);
    state.SetLabel(std::string(field.name) + "/" + ActionNames[action] +
                   (state.range(3) != 0 ? "/mixed" : ""));
    kv::ResetEditorState();
    TForm1 form;
    form.show();
    QApplication::processEvents();
    BoxCloser closer;
    QWidget* widget = field.widget(form);
    double shortTime = 0, longTime = 0;
    for (auto _ : state) {
        shortTime += TimeAction(action, form, widget, "12");
        const double l = TimeAction(action, form, widget, longText);
        longTime += l;
        state.SetIterationTime(l);
    }
    SetText(widget, "10");
    const double n = static_cast<double>(state.iterations());
    state.counters["short_ms"] = shortTime / n * 1e3;
    state.counters["long_ms"] = longTime / n * 1e3;
    state.counters["ratio"] = longTime / shortTime;
}

void FieldArgs(benchmark::internal::Benchmark* b) {
    // The largest text a map file may hold, less its tags; KV_BENCH_FIELD_KIB
    // sets another length (the unchanged Qt field takes minutes at 64 MiB).
    const long kib = [] {
        const QByteArray env = qgetenv("KV_BENCH_FIELD_KIB");
        return env.isEmpty() ? 64L * 1024 - 1 : env.toLong();
    }();
    for (long f = 0; f < 4; ++f) {
        for (long a = Click; a <= Paste; ++a) {
            b->Args({f, a, kib, 0});
        }
    }
    for (long a = Click; a <= Paste; ++a) {
        b->Args({0, a, kib, 1});
    }
}
BENCHMARK(BM_FieldAction)
    ->Apply(FieldArgs)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
