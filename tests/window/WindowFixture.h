// A fresh editor window for each test, and ways to answer its dialogs.
#pragma once

#include "hlavni.h"
#include "model/MapModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::ResetEditorState();
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        form.reset();
        kv::ResetEditorState();
    }

    // Types into a drop-down field as the user would.
    static void Type(QComboBox* field, const QString& keys) {
        QTest::keyClicks(field->lineEdit(), keys);
    }
    // Replaces the whole text in one user edit, as a paste does.
    static void Paste(QComboBox* field, const QString& text) {
        field->lineEdit()->selectAll();
        field->lineEdit()->insert(text);
    }

    std::unique_ptr<TForm1> form;
};

// Qt's texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The window's caption as the window system shows it: a changed map's
// marker put in, or left out.
inline QString Caption(const QWidget& window) {
    return window.windowHandle() != nullptr ? window.windowHandle()->title() : QString();
}

// A file's bytes; none when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets events run until `done` holds, for at most two seconds.
template <class F> bool WaitFor(F done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        QTest::qWait(10);
    }
    return done();
}

// Runs `answer` on the next modal dialog of type T, from inside that
// dialog's loop. Other modal dialogs are left alone.
template <class T> void OnNextModal(std::function<void(T*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start();
}

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Records the next message box and presses its button `press` (by text);
// an empty `press` closes the box as its title bar would.
inline void AnswerNextBox(SeenBox& seen, const QString& press = QStringLiteral("OK")) {
    OnNextModal<QMessageBox>([&seen, press](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
        }
        for (QAbstractButton* b : box->buttons()) {
            if (!press.isEmpty() && b->text() == press) {
                b->click();
                return;
            }
        }
        box->close();
    });
}
