// The main window: its controls, built from the stored layout table
// (hlavni.layout.json), and the event handlers, which read the fields' texts,
// call the core and show the results; its additions live in src/editor/.
#pragma once

#include "Painting.h"
#include "mapfile/MapFile.h"
#include "model/EditHistory.h"
#include "model/MapModel.h"
#include "platform/Controls.h"
#include "view/MapSurface.h"

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>

class FormBuilder;
class MapArrivals;
class SizeTextWatch;
class UndoCommands;
class UnsavedChanges;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {
class MapRenderer;
class Workspace;
struct MapHost;
} // namespace kv

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shared operations.
    void SetFileName(const QString& name);
    void UpdateToolPalette();
    void RedrawMap();
    // Paints the one cell (ci + 1, ri + 1) with the current tool.
    void PaintCell(int ci, int ri);
    // True when the file was written; false when the user would not have it
    // overwritten. A failure throws.
    bool SaveMap(const QString& fileName);
    void LoadMap(const QString& fileName);

    // The command line's map and the dropped files.
    MapArrivals& Arrivals() { return *arrivals_; }
    // The map window beside this one ("Zobrazit" -> "Mapa").
    kv::Workspace& MapWorkspace() { return *workspace_; }

    // The description as the memo shows it: one entry per displayed line.
    kv::TextLines MemoLines() const;
    // What decides where the memo breaks its lines.
    MemoLayout MemoShownLayout() const;

    // The map image as the window shows it: 2000 x 2000, white wherever
    // nothing was drawn.
    const kv::MapSurface& surface() const { return surface_; }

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
    QAction *Zpet1 = nullptr, *Znovu1 = nullptr; // the edit menu's (UndoCommands)

    // Event handlers.
    void FormCreate();
    void Otevt1Click();
    void Uloit1Click();
    void Konec1Click();
    // The edit menu's handlers (UndoCommands), by the names callers know.
    void Zpet1Click();
    void Znovu1Click();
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
    // Esc, "Konec" and the title bar all end here: a changed map is not
    // left without asking.
    void closeEvent(QCloseEvent* event) override;

private:
    // Answers the map window's requests with this window's painting, history
    // and drawing.
    friend class MapWindowHost;
    // Makes the controls of the stored layout.
    void BuildControls();
    void BuildMenu();
    void BuildStatusBar(FormBuilder& make);
    void BuildMapArea(FormBuilder& make);
    void BuildLeftColumn(FormBuilder& make);
    void BuildServicePanel(FormBuilder& make);
    void BindEvents();
    void ToolClick(std::uint8_t tool);
    // Paints a stroke's cells from pixel `from` to pixel `to` (kv::PaintLine)
    // and draws them.
    void PaintLine(kv::PointerPixel from, kv::PointerPixel to);
    // The same for pixels of a map drawn at cell size `cs`, as the map window
    // reports them; both windows show the cells.
    void PaintSegment(kv::PointerPixel from, kv::PointerPixel to, std::uint16_t cs, bool held);
    // The status bar's texts of cell (cx + 1, cy + 1).
    void ShowCellStatus(int cx, int cy);
    // The map name as the caption shows it, with the changed marker's place.
    QString CaptionName() const;
    void DrawPaintedCells(const std::vector<kv::CellToDraw>& cells);
    // The renderer, the surface held far enough for a drawing that reaches
    // right x bottom (exclusive): the one way to draw on the map image.
    kv::MapRenderer& DrawingTo(std::int64_t right, std::int64_t bottom);
    // The button is up, or its release will not reach the map: the stroke
    // is one step of the history, and the next press starts another.
    void EndStroke();
    // The texts painting reads, held while it runs.
    struct PaintTexts {
        std::string width, height, armyName, armyCount;
        kv::PaintFields view() const { return {width, height, armyName, armyCount}; }
    };
    PaintTexts CurrentPaintTexts() const;
    void LimitSizeField(kv::SizeField which);
    // Shows what an undo or a redo did to the map.
    void ShowUndoneStep(const kv::UndoneStep& step);
    // The field texts, and the memo's lines unless told otherwise.
    kv::MapFields CurrentFields(bool withDescription = true) const;
    void ShowFields(const kv::MapFields& fields);
    // Recomputes whether the map differs from the one last opened or saved,
    // and shows it in the caption.
    void AfterMapEdit();
    // Save As through its dialog; true when the map was written.
    bool SaveAs();
    // Runs a handler Guarded (editor/Guarded.h) on this window.
    template <class F> void Guard(F&& handler);

    kv::MapSurface surface_{QSize()}; // sized by FormCreate
    QString fileName_;                // the map's name as the caption shows it
    std::unique_ptr<UnsavedChanges> changes_;
    std::unique_ptr<MapArrivals> arrivals_;
    std::unique_ptr<kv::MapRenderer> renderer_;
    kv::EditHistory history_;
    std::unique_ptr<UndoCommands> undo_; // goes before the history it acts on
    // The pixel of the stroke's last pointer report, while a button is held.
    std::optional<kv::PointerPixel> strokePixel_;
    // Where a user's change of a size field starts from; owned by the width field.
    SizeTextWatch* sizeTexts_ = nullptr;
    // Last: the map window goes first, before anything it asks of this one.
    std::unique_ptr<kv::Workspace> workspace_;
};
