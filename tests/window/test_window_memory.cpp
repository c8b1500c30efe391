// The heap stays flat over many Open and Save As commands, cancelled or
// completed: what each file dialog leaves behind adds up over a session.
#include "PickFile.h"
#include "WindowFixture.h"

#include "platform/FieldText.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ASAN 1
#endif
#endif
#ifdef KV_ASAN
// From the sanitizer's runtime; gcc ships no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes in use on the heap, once the objects waiting for deletion are gone.
std::size_t HeapInUse() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#ifdef KV_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Answers the next file dialog as a user does, once it is on the screen (and
// so drawn): cancels it (empty `path`) or picks `path`. Runs in the dialog's
// own event loop, so it must not run one itself.
void AnswerWhenShown(const QString& path) {
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->windowHandle()->isExposed()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        PickFile(dialog, path);
    });
    timer->start();
}

} // namespace

TEST_F(WindowTest, OpenAndSaveAsLeaveTheHeapFlat) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("small.xml"));
    SetFieldText(form->ComboX, "3");
    SetFieldText(form->ComboY, "2");
    ASSERT_TRUE(form->SaveMap(path)); // unchanged: opening asks nothing
    int completed = 0;
    auto round = [&] {
        AnswerWhenShown(QString());
        form->Otevt1->trigger();
        AnswerWhenShown(QString());
        form->Uloit1->trigger();
        QFile::remove(path); // no overwrite question
        AnswerWhenShown(path);
        form->Uloit1->trigger();
        SetFieldText(form->ComboX, "1"); // a change, which the open asks about
        SeenBox seen;
        AnswerNextBox(seen, QStringLiteral("&No"));
        AnswerWhenShown(path);
        form->Otevt1->trigger();
        completed += form->ComboX->currentText() == QStringLiteral("3") ? 1 : 0;
    };
    // Qt's caches (fonts, the style's pictures, the dialogs themselves) fill
    // during the first rounds.
    constexpr int warmUp = 15;
    constexpr int rounds = 100;
    for (int i = 0; i < warmUp; ++i) {
        round();
    }
    const std::size_t before = HeapInUse();
    for (int i = 0; i < rounds; ++i) {
        round();
    }
    const std::size_t after = HeapInUse();
    EXPECT_EQ(completed, warmUp + rounds); // each round saved the map and read it back
    const auto growth = static_cast<long long>(after) - static_cast<long long>(before);
    // A new dialog for every command cost some 70 KB a round; what Qt itself
    // keeps per shown window stays below 1 KB.
    EXPECT_LT(growth, rounds * 2560LL) << "bytes gained over " << rounds << " rounds";
}
