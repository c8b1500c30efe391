// The main window: its controls, built in code from the stored layout, and
// the event handlers, which read the fields' texts, call the core and show
// the results.
#pragma once

#include "mapfile/MapFile.h"
#include "model/MapModel.h"

#include <QFrame>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {
class MapRenderer;
}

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

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shared operations.
    void SetFileName(const QString& name);
    void UpdateToolPalette();
    void RedrawMap();
    void PaintCell(int ci, int ri);
    void SaveMap(const QString& fileName);
    void LoadMap(const QString& fileName);

    // The description as the memo shows it: one entry per displayed line.
    kv::TextLines MemoLines() const;

    const QImage& surface() const { return surface_; }

    // Controls, named as in the stored layout.
    QWidget* Client = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TImage* Im = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr;
    QComboBox *ComboX = nullptr, *ComboY = nullptr, *ComboHmyz = nullptr, *ComboBox1 = nullptr,
              *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr,
              *ComboBox5 = nullptr, *ComboBox6 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    TPicture *Inorm = nullptr, *Ibaz = nullptr, *Isk = nullptr, *Ized = nullptr, *Ihmyz = nullptr,
             *InormA = nullptr, *IbazA = nullptr, *IskA = nullptr;
    QAction *Otevt1 = nullptr, *Uloit1 = nullptr, *Konec1 = nullptr;

    // Event handlers.
    void FormCreate();
    void Otevt1Click();
    void Uloit1Click();
    void Konec1Click();
    void InormClick();
    void IbazClick();
    void IskClick();
    void IzedClick();
    void IhmyzClick();
    void ImMouseDown(int x, int y);
    void ImMouseMove(int x, int y);
    void ImMouseUp(int x, int y);
    void ComboXChange();
    void ComboYChange();
    void ComboBox2Change();
    void ComboBox3Change();
    void Button1Click();
    void Panel2DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BindEvents();
    void ToolClick(std::uint8_t tool);
    void LimitSizeField(QComboBox* field);
    // The field texts, and the memo's lines unless told otherwise.
    kv::MapFields CurrentFields(bool withDescription = true) const;
    void ShowFields(const kv::MapFields& fields);
    // Runs a handler; an error it raises ends it and reaches the error
    // display, and the editor goes on.
    template <class F> void Guard(F&& handler);

    QImage surface_;
    std::unique_ptr<kv::MapRenderer> renderer_;
};

extern TForm1* Form1;

// Text of a field as the editor holds it (Windows-1250 bytes), and back.
std::string FieldText(const QComboBox* field);
std::string FieldText(const QLineEdit* field);
void SetFieldText(QComboBox* field, const std::string& text);
void SetFieldText(QLineEdit* field, const std::string& text);

// The bytes naming a file the dialogs or the user gave as text, passed to the
// system unchanged; names that are no valid text in the locale are found
// among their folder's entries.
std::string FileSystemPath(const QString& name);

// The editor's own error box: "Error", error icon, one "OK".
void ShowError(QWidget* parent, const QString& message);
// The application's error display: captioned "KV", stop icon, one "OK".
void ShowErrorDisplay(QWidget* parent, const std::string& message);
