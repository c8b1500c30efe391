#include "platform/LineField.h"

#include "platform/Cp1250.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <string_view>

using kv::FromCp1250;
using kv::ToCp1250;

namespace {
// Stands for a gap, a hidden part of the text.
constexpr QChar Gap(0x2026);
// Room for typing into a long text without moving it.
constexpr std::size_t Room = 64 * 1024;

// Every edit of a long text copies it a few times (the window compares the
// map with the one saved, the size fields keep their history). glibc maps
// each block over 32 MiB afresh and unmaps it when freed, and on a virtual
// machine filling fresh pages costs tens of times a copy within pages in use
// (1.1 s against 16 to 45 ms for 64 MiB, measured on the development
// machine). Kept in the heap, the freed blocks serve the next copies.
void KeepLargeBlocks() {
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)kept;
}
} // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    KeepLargeBlocks();
    // A map file may bring texts of any length; Qt would cut them at 32767.
    setMaxLength(std::numeric_limits<int>::max());
    // Connected first, so that the whole text is up to date before any other
    // receiver of either signal reads it.
    connect(this, &QLineEdit::textEdited, this, &TEdit::FollowShown);
    connect(this, &QLineEdit::textChanged, this, &TEdit::FollowShown);
}

std::string TEdit::Bytes() const {
    return long_ ? whole_ : ToCp1250(text());
}

void TEdit::SetBytes(const std::string& bytes) {
    undo_.clear();
    redo_.clear();
    if (bytes.size() <= static_cast<std::size_t>(LongText)) {
        long_ = false;
        std::string().swap(whole_);
        pieces_.clear();
        setText(FromCp1250(bytes));
        return;
    }
    long_ = true;
    whole_.clear();
    whole_.reserve(bytes.size() + Room);
    whole_ = bytes;
    // Where Qt puts the caret after setting a text: at its end.
    const auto end = static_cast<qsizetype>(whole_.size());
    Show(end, end);
}

qsizetype TEdit::WholeAt(qsizetype shown) const {
    if (!long_) {
        return shown;
    }
    qsizetype offset = 0;
    for (const Piece& p : pieces_) {
        const qsizetype length = p.end - p.start;
        if (shown <= offset + length) {
            return p.start + (shown - offset);
        }
        offset += length + 1;
    }
    return static_cast<qsizetype>(whole_.size());
}

qsizetype TEdit::Anchor() const {
    if (!hasSelectedText()) {
        return cursorPosition();
    }
    return cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
}

std::pair<qsizetype, qsizetype> TEdit::WholeSelection() const {
    if (!hasSelectedText()) {
        const qsizetype at = WholeAt(cursorPosition());
        return {at, at};
    }
    return {WholeAt(selectionStart()), WholeAt(selectionEnd())};
}

void TEdit::Show(qsizetype caret, qsizetype anchor) {
    const auto length = static_cast<qsizetype>(whole_.size());
    std::vector<Piece> windows;
    for (const qsizetype at : {qsizetype{0}, caret, anchor, length}) {
        windows.push_back({std::max<qsizetype>(0, at - Context), std::min(length, at + Context)});
    }
    std::sort(windows.begin(), windows.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
    pieces_.clear();
    for (const Piece& w : windows) {
        // A gap of a few characters is not worth its marker.
        if (!pieces_.empty() && w.start <= pieces_.back().end + Context / 8) {
            pieces_.back().end = std::max(pieces_.back().end, w.end);
        } else {
            pieces_.push_back(w);
        }
    }
    QString shown;
    qsizetype caretShown = 0, anchorShown = 0;
    const std::string_view whole(whole_);
    for (const Piece& p : pieces_) {
        if (&p != &pieces_.front()) {
            shown += Gap;
        }
        if (caret >= p.start && caret <= p.end) {
            caretShown = shown.size() + caret - p.start;
        }
        if (anchor >= p.start && anchor <= p.end) {
            anchorShown = shown.size() + anchor - p.start;
        }
        shown += FromCp1250(whole.substr(static_cast<std::size_t>(p.start),
                                         static_cast<std::size_t>(p.end - p.start)));
    }
    showing_ = true;
    shown_ = shown;
    setText(shown);
    if (caretShown == anchorShown) {
        setCursorPosition(static_cast<int>(caretShown));
    } else {
        setSelection(static_cast<int>(anchorShown), static_cast<int>(caretShown - anchorShown));
    }
    showing_ = false;
}

void TEdit::Apply(Edit edit) {
    if (whole_.size() + edit.inserted.size() > whole_.capacity()) {
        whole_.reserve(whole_.size() + edit.inserted.size() + Room);
    }
    whole_.replace(static_cast<std::size_t>(edit.at), edit.removed.size(), edit.inserted);
    redo_.clear();
    // A run of typing is one step, as in Qt's own fields, also when its
    // first character replaced a selection.
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    if (edit.typing && edit.removed.empty() && last != nullptr && last->typing &&
        last->at + static_cast<qsizetype>(last->inserted.size()) == edit.at) {
        last->inserted += edit.inserted;
    } else {
        undo_.push_back(std::move(edit));
    }
}

void TEdit::FollowShown() {
    if (showing_) {
        return;
    }
    const QString now = text();
    if (!long_) {
        if (now.size() > LongText) {
            // Typed or inserted past the limit: the long form from now on.
            const qsizetype caret = cursorPosition(), anchor = Anchor();
            whole_ = ToCp1250(now);
            long_ = true;
            undo_.clear();
            redo_.clear();
            const auto end = static_cast<qsizetype>(whole_.size());
            Show(std::min(caret, end), std::min(anchor, end));
        }
        return;
    }
    if (now == shown_) {
        return;
    }
    // Qt changed one stretch of the shown text: find it. Where equal
    // characters make its place ambiguous, the caret decides, as it stands
    // after an insertion's end or at a deletion's start.
    const qsizetype n = shown_.size(), m = now.size();
    qsizetype pre = 0;
    while (pre < n && pre < m && shown_[pre] == now[pre]) {
        ++pre;
    }
    qsizetype suf = 0;
    while (suf < n - pre && suf < m - pre && shown_[n - 1 - suf] == now[m - 1 - suf]) {
        ++suf;
    }
    const qsizetype caret = cursorPosition();
    qsizetype slide = (m - suf > pre ? m - suf : pre) - caret;
    while (slide > 0 && pre > 0 && shown_[n - suf - 1] == now[m - suf - 1]) {
        --pre;
        ++suf;
        --slide;
    }
    // The pieces the stretch touches become one; a gap within it goes with it.
    auto locate = [this](qsizetype shown) {
        qsizetype offset = 0;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const qsizetype length = pieces_[i].end - pieces_[i].start;
            if (shown <= offset + length) {
                return std::pair{i, pieces_[i].start + (shown - offset)};
            }
            offset += length + 1;
        }
        return std::pair{pieces_.size() - 1, pieces_.back().end};
    };
    const auto [first, from] = locate(pre);
    const auto [last, to] = locate(n - suf);
    Edit edit{from,
              whole_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
              ToCp1250(now.mid(pre, m - suf - pre)), false};
    edit.typing = edit.inserted.size() == 1;
    const bool sameLength = static_cast<qsizetype>(edit.inserted.size()) == m - suf - pre;
    const qsizetype delta =
        static_cast<qsizetype>(edit.inserted.size()) - static_cast<qsizetype>(edit.removed.size());
    pieces_[first].end = pieces_[last].end + delta;
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                  pieces_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    for (std::size_t i = first + 1; i < pieces_.size(); ++i) {
        pieces_[i].start += delta;
        pieces_[i].end += delta;
    }
    shown_ = now;
    Apply(std::move(edit));
    // A character the code page lacks is held as "?", which the shown text
    // must then say too; and typing must not make the shown text long.
    if (!sameLength || shown_.size() > 6 * Context) {
        Show(WholeAt(caret), WholeAt(Anchor()));
    }
}

void TEdit::Replace(qsizetype from, qsizetype to, const std::string& bytes) {
    if (!long_) {
        whole_ = ToCp1250(text());
        long_ = true;
        undo_.clear();
        redo_.clear();
    }
    Apply({from, whole_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
           bytes, false});
    const qsizetype caret = from + static_cast<qsizetype>(bytes.size());
    Show(caret, caret);
    emit textEdited(text());
}

bool TEdit::InsertLong(const QString& inserted) {
    if (isReadOnly()) {
        return false;
    }
    const auto [from, to] = WholeSelection();
    const qsizetype length = long_ ? static_cast<qsizetype>(whole_.size()) : text().size();
    if (!long_ && length - (to - from) + inserted.size() <= LongText) {
        return false;
    }
    Replace(from, to, ToCp1250(inserted));
    return true;
}

bool TEdit::CopyLong(bool cut) {
    const auto [from, to] = WholeSelection();
    if (!long_ || to - from == selectionLength()) {
        return false; // what is shown is what is selected: Qt's own copy
    }
    QGuiApplication::clipboard()->setText(FromCp1250(std::string_view(whole_).substr(
        static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))));
    if (cut && !isReadOnly()) {
        Replace(from, to, {});
    }
    return true;
}

void TEdit::Undo() {
    if (!long_) {
        undo();
        return;
    }
    if (undo_.empty()) {
        return;
    }
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    whole_.replace(static_cast<std::size_t>(edit.at), edit.inserted.size(), edit.removed);
    const qsizetype caret = edit.at + static_cast<qsizetype>(edit.removed.size());
    redo_.push_back(std::move(edit));
    Show(caret, caret);
    emit textEdited(text());
}

void TEdit::Redo() {
    if (!long_) {
        redo();
        return;
    }
    if (redo_.empty()) {
        return;
    }
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    whole_.replace(static_cast<std::size_t>(edit.at), edit.removed.size(), edit.inserted);
    const qsizetype caret = edit.at + static_cast<qsizetype>(edit.inserted.size());
    edit.typing = false;
    undo_.push_back(std::move(edit));
    Show(caret, caret);
    emit textEdited(text());
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) &&
        InsertLong(QGuiApplication::clipboard()->text(QClipboard::Clipboard))) {
        event->accept();
        return;
    }
    if (long_) {
        if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
            event->matches(QKeySequence::Undo) ? Undo() : Redo();
            event->accept();
            return;
        }
        if ((event->matches(QKeySequence::Copy) && CopyLong(false)) ||
            (event->matches(QKeySequence::Cut) && CopyLong(true))) {
            event->accept();
            return;
        }
        // Next to a gap, Backspace and Delete take one hidden character, not
        // all the gap hides.
        if (!hasSelectedText() && !isReadOnly()) {
            const bool back = event->key() == Qt::Key_Backspace;
            const bool forward = event->matches(QKeySequence::Delete) ||
                                 event->matches(QKeySequence::DeleteEndOfWord);
            const qsizetype at = cursorPosition();
            const qsizetype before = WholeAt(at);
            const qsizetype step = back ? at - 1 : at + 1;
            if ((back || forward) && step >= 0 && step <= shown_.size() &&
                std::abs(WholeAt(step) - before) > 1) {
                Replace(back ? before - 1 : before, back ? before : before + 1, {});
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        deselect();
        if (InsertLong(clipboard->text(QClipboard::Selection))) {
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TEdit::dropEvent(QDropEvent* event) {
    if (!isReadOnly() && event->mimeData()->hasText() && event->source() != this) {
        const int at = cursorPositionAt(event->position().toPoint());
        const int before = cursorPosition();
        deselect();
        setCursorPosition(at);
        if (InsertLong(event->mimeData()->text())) {
            event->acceptProposedAction();
            return;
        }
        setCursorPosition(before);
    }
    QLineEdit::dropEvent(event);
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->preeditString().isEmpty() && event->replacementLength() == 0 &&
        InsertLong(event->commitString())) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // Qt's menu items are known by their texts only, shortcut aside.
    auto item = [menu](const char* text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr(text)) {
                return action;
            }
        }
        return nullptr;
    };
    auto rewire = [&](const char* text, auto&& act) {
        if (QAction* action = item(text)) {
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, act);
        }
    };
    rewire("&Paste", [this] {
        if (!InsertLong(QGuiApplication::clipboard()->text(QClipboard::Clipboard))) {
            paste();
        }
    });
    if (long_) {
        rewire("&Undo", [this] { Undo(); });
        rewire("&Redo", [this] { Redo(); });
        rewire("&Copy", [this] {
            if (!CopyLong(false)) {
                copy();
            }
        });
        rewire("Cu&t", [this] {
            if (!CopyLong(true)) {
                cut();
            }
        });
        for (const auto& [text, enabled] :
             {std::pair{"&Undo", !undo_.empty()}, std::pair{"&Redo", !redo_.empty()}}) {
            if (QAction* action = item(text)) {
                action->setEnabled(enabled && !isReadOnly());
            }
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
