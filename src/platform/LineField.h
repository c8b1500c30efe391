// A one-line field that holds a text of any length, up to the largest a map
// file may bring, and stays quick with it.
#pragma once

#include <QLineEdit>
#include <string>
#include <vector>

// Qt lays out the whole text of a line edit on every change, click and
// repaint: a text of megabytes costs seconds to minutes each time. Up to
// LongText characters this field is a plain QLineEdit, its text, caret, undo
// and signals Qt's own. Once a longer text comes (set by the program, pasted,
// dropped, or typed past the limit) the field holds the whole text as its
// Windows-1250 bytes and shows only pieces of it: the beginning, the end and
// the surroundings of the caret and of the selection's other end, each gap
// between them shown as one "…". A gap behaves as one character of the
// shown text: the caret steps over it, a selection across it takes all it
// hides (so select all, then typing, replaces the whole text), and Backspace
// or Delete next to it removes one hidden character. Copy and cut take the
// hidden text too; undo and redo are the field's own from then on, one step
// per edit, a run of typing one step. The field stays so until the program
// sets a text of ordinary length.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qsizetype LongText = 32767; // Qt's own default length limit
    static constexpr qsizetype Context = 1024;   // shown around each end and the caret

    explicit TEdit(QWidget* parent = nullptr);

    // The text as Windows-1250 bytes; set from the program, no change
    // handler runs.
    std::string Bytes() const;
    void SetBytes(const std::string& bytes);
    bool IsLong() const { return long_; }
    // The whole text while long.
    const std::string& LongBytes() const { return whole_; }

    // Undo and redo as the field's keys and menu do them.
    void Undo();
    void Redo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A shown piece of the whole text: bytes [start, end).
    struct Piece {
        qsizetype start;
        qsizetype end;
    };
    // One edit of the whole text, for undo: `removed` at `at` became `inserted`.
    struct Edit {
        qsizetype at;
        std::string removed;
        std::string inserted;
        bool typing = false;
    };

    // Replaces bytes [from, to) of the text by `bytes` as one user edit,
    // entering the long form when needed; the caret ends after them.
    void Replace(qsizetype from, qsizetype to, const std::string& bytes);
    // Inserts what the user pasted or dropped in place of the selection:
    // false when Qt may do it itself (an ordinary text stays ordinary).
    bool InsertLong(const QString& text);
    // The selection (or the caret) in the whole text.
    qsizetype WholeAt(qsizetype shown) const;
    qsizetype Anchor() const;
    std::pair<qsizetype, qsizetype> WholeSelection() const;
    // Shows the pieces around the caret and the anchor, whole positions.
    void Show(qsizetype caret, qsizetype anchor);
    // A change Qt made to the shown text, carried into the whole text.
    void FollowShown();
    void Apply(Edit edit);
    bool CopyLong(bool cut);

    bool long_ = false;
    bool showing_ = false;      // the field's own change of the shown text
    std::string whole_;         // the whole text, while long
    std::vector<Piece> pieces_; // what is shown of it
    QString shown_;             // the shown text as last laid out or seen
    std::vector<Edit> undo_, redo_;
};
