// Stand-ins for the old platform's controls: panels, pictures, the map image,
// the status bar and the comment memo, and the window's font and the narrow
// drop-down arrow its fields need.
#pragma once

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <vector>

class QLabel;
class QStyle;

// A panel with a raised one-pixel bevel; the left column reports double
// clicks on its own surface only.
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

// The map image: shows the drawing surface from its top-left corner.
class TImage : public QWidget {
    Q_OBJECT
public:
    TImage(QWidget* parent, const QImage* surface);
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
    const QImage* surface_;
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

// The comment memo takes plain text only. Qt 6.4's text control reads the
// first format of what is pasted without looking whether there is one, and an
// X clipboard that nobody owns (a fresh session, or its owner has quit) has
// none: Ctrl+V, Shift+Insert or a middle click would crash it. Only text
// reaches it, always with a format.
class TMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

// Drop-down fields of 41 pixels must show three digits: this style's narrow
// arrow button leaves the text the room the old fields gave it. One style,
// owned by the application, serves every field.
QStyle* NarrowArrowStyle();

// The old window font, or the system's sans serif at its size where it is
// missing.
QFont WindowFont();
