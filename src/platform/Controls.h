// Stand-ins for the old platform's controls: panels, pictures, the map image,
// the status bar, the comment memo, the push button and the menu items, and
// the narrow drop-down arrow the fields need (the window's font is in
// MemoText.h).
#pragma once

#include "platform/MemoText.h"
#include "view/MapSurface.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStyle;

// A panel with a raised one-pixel bevel; the left column reports the left
// button's double clicks on its own surface only.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent, bool bevel = true);
signals:
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A tool picture: a bitmap centred at its natural size, or stretched to fill
// its box.
class TPicture : public QWidget {
    Q_OBJECT
public:
    TPicture(QWidget* parent, const QImage& picture, bool transparent);
    void setStretch(bool stretch);
    bool stretch() const { return stretch_; }
signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap pixmap_;
    bool stretch_ = false;
};

// The map image: shows the drawing surface from its top-left corner, and
// reports the left, right and middle buttons; the side buttons it ignores.
class TImage : public QWidget {
    Q_OBJECT
public:
    TImage(QWidget* parent, const kv::MapSurface* surface);
signals:
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const kv::MapSurface* surface_;
};

// A status bar of fixed-width panels, the last one taking the rest.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);
    QString panelText(int i) const;
    void setPanelText(int i, const QString& text);
    QLabel* panel(int i) const { return panels_[static_cast<std::size_t>(i)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<QLabel*> panels_;
};

// The comment memo takes plain text only, and Tab and Shift+Tab move the
// focus on, as in the old memo: a tab is never typed into the description. Qt 6.4's text control
// reads the first format of what is pasted without looking whether there is one, and an X clipboard
// that nobody owns (a fresh session, or its owner has quit) has none: Ctrl+V, Shift+Insert or a
// middle click would crash it. Only text reaches it, always with a format.
class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

// A push button as the old ones behaved: with the focus, Return or Enter
// presses it, as Space does. Qt's buttons outside a dialog take neither.
class TButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// An editable drop-down field as the old ones behaved: its list position
// follows the shown text, however the text came there, so the arrow keys, the
// wheel and the opened list go on from the value shown; a text that names no
// entry leaves the list without a highlight, and Down then picks the first.
// The wheel turns only the field that has the focus. A pick by the user
// reports `activated`, a text set by the program nothing.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent);
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The entry the shown text names, or -1.
    int ShownIndex() const;
    void FollowText();
    // Steps from a text that names no entry: down picks the first entry, up
    // nothing.
    void StepFromNoEntry(bool down);
};

// Drop-down fields of 41 pixels must show three digits: this style's narrow
// arrow button leaves the text the room the old fields gave it. One style,
// owned by the application, serves every field.
QStyle* NarrowArrowStyle();

// A menu item of `menu`, named as in the stored layout, whose keys act
// anywhere in `window`.
QAction* MenuItem(QWidget* window, QMenu* menu, const QString& text, const char* name,
                  const QList<QKeySequence>& keys);
