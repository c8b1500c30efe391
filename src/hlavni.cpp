#include "hlavni.h"

#include "Painting.h"
#include "Vypocet.h"
#include "editor/Guarded.h"
#include "editor/MapArrivals.h"
#include "editor/MapWindowHost.h"
#include "editor/SizeTextWatch.h"
#include "editor/UndoCommands.h"
#include "editor/UnsavedChanges.h"
#include "mapfile/MapFile.h"
#include "model/Errors.h"
#include "platform/Cp1250.h"
#include "platform/Dialogs.h"
#include "platform/FieldText.h"
#include "platform/FormBuilder.h"
#include "platform/FormLayout.h"
#include "view/Renderer.h"
#include "workspace/MapHost.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <sys/stat.h>

using namespace kv;

template <class F> void TForm1::Guard(F&& handler) {
    Guarded(this, std::forward<F>(handler));
}

// ---------------------------------------------------------------- the window

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    // A map named on the command line or dropped on the window opens; made
    // before the event filter that hands it the drops.
    arrivals_ = std::make_unique<MapArrivals>(
        this, [this] { return changes_->MayLeave(); },
        [this](const QString& path) { LoadMap(path); });
    BuildControls();
    changes_ = std::make_unique<UnsavedChanges>(
        this, [this] { return CurrentFields(false); }, Memo1, [this] { return SaveAs(); },
        [this] { return fileName_; });
    BindEvents();
    FormCreate();
}

TForm1::~TForm1() {
    // Closing the window moves the focus, which some controls report; no
    // handler may run once the members below are gone.
    for (QObject* sender : findChildren<QObject*>()) {
        QObject::disconnect(sender, nullptr, this, nullptr);
    }
    // The size fields' watch hears the application's focus changes and
    // closes a step of the history, which goes before the fields do.
    QObject::disconnect(qApp, nullptr, sizeTexts_, nullptr);
    qApp->removeEventFilter(this);
}

void TForm1::BuildControls() {
    setFont(WindowFont());
    setWindowIcon(QPixmap::fromImage(IconImage()));
    BuildMenu();

    // The client area: Panel1 fills it; Label8 lies beneath Panel1, never
    // seen; ComboBox4 is stacked above it.
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);

    const FormLayout& layout = StoredLayout();
    FormBuilder make(layout, Client, &surface_);
    Label8 = make.Make<QLabel>("Label8");
    Panel1 = make.Make<TPanel>("Panel1");
    Panel2 = make.Make<TPanel>("Panel2");
    Panel3 = make.Make<TPanel>("Panel3");
    BuildStatusBar(make);
    BuildMapArea(make);
    BuildLeftColumn(make);
    // Every change of a size field's text, the program's too, so that a
    // user's change is known with the text before it.
    sizeTexts_ = new SizeTextWatch(ComboX, ComboY, [this] { history_.CloseSizeStep(); });
    BuildServicePanel(make);
    // The limit field belongs to the left column but lies on the form,
    // made last: above Label8 and the panels.
    ComboBox4 = make.Make<QComboBox>("ComboBox4");

    // Tab order: within the left column, then the limit field.
    QWidget* previous = nullptr;
    for (const QString& name : layout.TabOrder()) {
        QWidget* next = make.Made(name);
        if (previous != nullptr) {
            setTabOrder(previous, next);
        }
        previous = next;
    }

    // The form's rectangle gives the window's place and the size of the area
    // below the menu bar at start; the client area's panels follow its size.
    Client->installEventFilter(this);
    qApp->installEventFilter(this);
    const QRect form = layout.Row(QStringLiteral("Form1")).rect.value_or(QRect());
    resize(form.width(), form.height() + menuBar()->sizeHint().height());
    move(form.topLeft());
}

void TForm1::BuildMenu() {
    auto* menu = menuBar()->addMenu(QStringLiteral("Soubor"));
    menu->setObjectName(QStringLiteral("Soubor1"));
    Otevt1 = MenuItem(this, menu, QString::fromUtf8("&Otevřít"), "Otevt1", {Qt::CTRL | Qt::Key_O});
    Uloit1 =
        MenuItem(this, menu, QString::fromUtf8("&Uložit jako.."), "Uloit1", {Qt::CTRL | Qt::Key_S});
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    Konec1 = MenuItem(this, menu, QStringLiteral("Konec"), "Konec1", {Qt::Key_Escape});

    // "Úpravy" follows: undo and redo of the map's steps, which the size
    // fields' changes are too.
    undo_ = std::make_unique<UndoCommands>(
        this, history_, [this](const UndoneStep& step) { ShowUndoneStep(step); },
        [this](const QObject* field) { return field == ComboX || field == ComboY; });
    Zpet1 = undo_->Undo();
    Znovu1 = undo_->Redo();

    // "Zobrazit": the map window beside this one, on the same map and history.
    // Open and save by their keys there too.
    workspace_ = std::make_unique<Workspace>(this, MapWindowHost::Make(*this),
                                             QList<QAction*>{Zpet1, Znovu1},
                                             QList<QAction*>{Otevt1, Uloit1, Konec1});
}

void TForm1::BuildStatusBar(FormBuilder& make) {
    StatusBar1 = make.Make<TStatusBar>("StatusBar1");
}

void TForm1::BuildMapArea(FormBuilder& make) {
    // FormCreate sizes the image and makes the surface it shows.
    Im = make.Make<TImage>("Im");
    // A press on the map takes the keyboard from the fields, as a canvas
    // does, so that the keys of undo act on the map again.
    Im->setFocusPolicy(Qt::ClickFocus);
}

void TForm1::BuildLeftColumn(FormBuilder& make) {
    Label1 = make.Make<QLabel>("Label1");
    ComboX = make.Make<QComboBox>("ComboX");
    ComboY = make.Make<QComboBox>("ComboY");
    Inorm = make.Make<TPicture>("Inorm");
    Ibaz = make.Make<TPicture>("Ibaz");
    Isk = make.Make<TPicture>("Isk");
    Ized = make.Make<TPicture>("Ized");
    Ihmyz = make.Make<TPicture>("Ihmyz");
    ComboHmyz = make.Make<QComboBox>("ComboHmyz");
    ComboBox1 = make.Make<QComboBox>("ComboBox1");
    Label5 = make.Make<QLabel>("Label5");
    Edit1 = make.Make<QLineEdit>("Edit1");
    Label2 = make.Make<QLabel>("Label2");
    Edit2 = make.Make<QLineEdit>("Edit2");
    ComboBox2 = make.Make<QComboBox>("ComboBox2");
    Label6 = make.Make<QLabel>("Label6");
    Label7 = make.Make<QLabel>("Label7");
    Label4 = make.Make<QLabel>("Label4");
    ComboBox5 = make.Make<QComboBox>("ComboBox5");
    ComboBox6 = make.Make<QComboBox>("ComboBox6");
    GroupBox1 = make.Make<QGroupBox>("GroupBox1");
    Memo1 = make.Make<QPlainTextEdit>("Memo1");
}

void TForm1::BuildServicePanel(FormBuilder& make) {
    // Hidden at start; a double click on the left column shows it.
    Label9 = make.Make<QLabel>("Label9");
    Label3 = make.Make<QLabel>("Label3");
    ComboBox3 = make.Make<QComboBox>("ComboBox3");
    Button1 = make.Make<QPushButton>("Button1");
    // The army pictures lie beyond the column's right edge, never seen.
    InormA = make.Make<TPicture>("InormA");
    IbazA = make.Make<TPicture>("IbazA");
    IskA = make.Make<TPicture>("IskA");
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (arrivals_->TakeDrop(watched, event)) {
        return true;
    }
    // An Esc that closes an open list or menu only closes it; without this
    // the window's Esc shortcut would end the program as well.
    if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget() != nullptr &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return false;
    }
    // Whatever the size fields show when the user acts is where a change by
    // the user starts from, also when the program set it just before.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        sizeTexts_->Settle();
        break;
    default:
        break;
    }
    // The keys of undo and redo, once the size fields' texts are settled.
    if (const auto taken = undo_->TakeKey(watched, event)) {
        return *taken;
    }
    // A stroke ends where the map can no longer see its release: a dialog
    // took the pointer, or the window lost the focus.
    if (watched == this && MouseHeld &&
        (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate)) {
        Guard([this] { EndStroke(); });
    }
    if (watched == Client && event->type() == QEvent::Resize) {
        const int w = Client->width();
        const int h = Client->height();
        Panel1->setGeometry(0, 0, w, h);
        const int bar = 19;
        StatusBar1->setGeometry(0, h - bar, w, bar);
        Panel2->setGeometry(0, 0, 113, std::max(0, h - bar));
        Panel3->setGeometry(113, 0, std::max(0, w - 113), std::max(0, h - bar));
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::BindEvents() {
    auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
    };
    bind(Otevt1, &QAction::triggered, &TForm1::Otevt1Click);
    bind(Uloit1, &QAction::triggered, &TForm1::Uloit1Click);
    bind(Konec1, &QAction::triggered, &TForm1::Konec1Click);
    bind(Inorm, &TPicture::Click, &TForm1::InormClick);
    bind(Ibaz, &TPicture::Click, &TForm1::IbazClick);
    bind(Isk, &TPicture::Click, &TForm1::IskClick);
    bind(Ized, &TPicture::Click, &TForm1::IzedClick);
    bind(Ihmyz, &TPicture::Click, &TForm1::IhmyzClick);
    bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    bind(Panel2, &TPanel::DblClick, &TForm1::Panel2DblClick);

    // A change handler runs for every user edit and every pick from the
    // list, never when the program sets the text.
    auto bindChange = [&](QComboBox* field, void (TForm1::*handler)()) {
        bind(field->lineEdit(), &QLineEdit::textEdited, handler);
        bind(field, &QComboBox::activated, handler);
    };
    bindChange(ComboX, &TForm1::ComboXChange);
    bindChange(ComboY, &TForm1::ComboYChange);
    // The army size shares the height's handler; the height's text, which
    // the user did not change there, counts as it stands.
    auto armySize = [this] {
        Guard([this] {
            sizeTexts_->Settle();
            ComboYChange();
        });
    };
    connect(ComboHmyz->lineEdit(), &QLineEdit::textEdited, this, armySize);
    connect(ComboHmyz, &QComboBox::activated, this, armySize);
    bindChange(ComboBox2, &TForm1::ComboBox2Change);
    bindChange(ComboBox3, &TForm1::ComboBox3Change);

    connect(Im, &TImage::MouseDown, this,
            [this](int x, int y) { Guard([&] { ImMouseDown(x, y); }); });
    connect(Im, &TImage::MouseMove, this,
            [this](int x, int y) { Guard([&] { ImMouseMove(x, y); }); });
    connect(Im, &TImage::MouseUp, this, [this](int x, int y) { Guard([&] { ImMouseUp(x, y); }); });

    // After the fields' own handlers. The army count's handler may cut the
    // height.
    changes_->Follow({ComboX, ComboY, ComboHmyz, ComboBox2, ComboBox4, ComboBox5, ComboBox6},
                     {Edit1, Edit2});
}

void TForm1::FormCreate() {
    SetFileName(FromCp1250(CurrentFileName));
    UpdateToolPalette();
    for (QComboBox* field : {ComboX, ComboY}) {
        for (int i = 1; i <= 100; ++i) {
            field->addItem(FromCp1250(IntToText(i)));
        }
        field->setEditText(QStringLiteral("10"));
    }
    sizeTexts_->Settle();
    undo_->UpdateUndoActions();
    ClearMap();
    Im->resize(100 * CellSize, 100 * CellSize);
    // White wherever nothing is drawn; held only as far as drawings reach.
    surface_ = MapSurface(Im->size());
    renderer_ = std::make_unique<MapRenderer>(surface_.held());
    Guard([this] { RedrawMap(); });
    // The empty map at start is no change.
    Guard([this] { changes_->Take(); });
}

void TForm1::SetFileName(const QString& name) {
    CurrentFileName = ToCp1250(name);
    fileName_ = name;
    setWindowTitle(QStringLiteral("Kavrel Map Editor - ") + CaptionName());
}

QString TForm1::CaptionName() const {
    // "[*]" marks a changed map: a "*" then, nothing otherwise. A "[*]" in
    // the name itself is doubled to show as it is.
    QString shown = fileName_;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return shown + QStringLiteral("[*]");
}

void TForm1::UpdateToolPalette() {
    TPicture* pictures[] = {Inorm, Ibaz, Isk, Ized, Ihmyz};
    for (int i = 0; i < 5; ++i) {
        pictures[i]->setStretch(CurrentTool == i + 1);
    }
}

void TForm1::RedrawMap() {
    if (const auto size = MapSizeFromTexts(FieldText(ComboX), FieldText(ComboY))) {
        // Already within a widget's largest size.
        Im->resize(
            DrawingTo(CellsReach(size->columns(), CellSize), CellsReach(size->rows(), CellSize))
                .RedrawMap(MapGrid, *size, CellSize));
    }
    Im->update();
    workspace_->MapChanged();
}

TForm1::PaintTexts TForm1::CurrentPaintTexts() const {
    return {FieldText(ComboX), FieldText(ComboY), FieldText(ComboBox1), FieldText(ComboHmyz)};
}

void TForm1::PaintCell(int ci, int ri) {
    const auto cell = PaintStrokeCell(MapGrid, ci, ri, CurrentTool, MouseHeld,
                                      CurrentPaintTexts().view(), &history_);
    DrawPaintedCells(cell ? std::vector{*cell} : std::vector<CellToDraw>{});
    workspace_->CellsChanged({CellPos{ci + 1, ri + 1}});
}

void TForm1::PaintLine(PointerPixel from, PointerPixel to) {
    PaintSegment(from, to, CellSize, MouseHeld);
}

void TForm1::PaintSegment(PointerPixel from, PointerPixel to, std::uint16_t cs, bool held) {
    std::vector<CellPos> touched;
    DrawPaintedCells(kv::PaintLine(MapGrid, from, to, cs, CurrentTool, held,
                                   CurrentPaintTexts().view(), &history_, &touched));
    workspace_->CellsChanged(touched);
}

MapRenderer& TForm1::DrawingTo(std::int64_t right, std::int64_t bottom) {
    surface_.Reach(right, bottom);
    return *renderer_;
}

void TForm1::DrawPaintedCells(const std::vector<CellToDraw>& cells) {
    for (const CellToDraw& cell : cells) {
        // Cells lie within 100 * 65535 pixels: the square fits in int.
        const CellSquare sq = CellDestination(cell.x, cell.y, CellSize);
        try {
            DrawingTo(sq.left + sq.size, sq.top + sq.size)
                .DrawTile(cell.tile, cell.x, cell.y, CellSize);
        } catch (...) {
            continue; // a failure while drawing is dropped; the cell's values stay
        }
        const QRect dirty =
            surface_.rect() & QRect(static_cast<int>(sq.left), static_cast<int>(sq.top),
                                    static_cast<int>(sq.size), static_cast<int>(sq.size));
        if (!dirty.isEmpty()) {
            Im->update(dirty);
        }
    }
    undo_->UpdateUndoActions();
}

// ---------------------------------------------------------------- menu

namespace {

struct GridBuffer {
    Grid grid;
};

// The file-existence test of the open and save commands: a folder is no file.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

void TForm1::Otevt1Click() {
    // Asked before the dialog: the map maker decides about this map first.
    if (!changes_->MayLeave()) {
        return;
    }
    if (const auto path = AskMapFile(this, "OpenDialog1", QString(), QFileDialog::AcceptOpen)) {
        LoadMap(*path);
    }
}

void TForm1::Uloit1Click() {
    SaveAs();
}

bool TForm1::SaveAs() {
    const auto path =
        AskMapFile(this, "SaveDialog1", QString::fromUtf8("Uložit mapu"), QFileDialog::AcceptSave);
    return path && SaveMap(*path);
}

void TForm1::Konec1Click() {
    close();
}

void TForm1::Zpet1Click() {
    undo_->Zpet1Click();
}

void TForm1::Znovu1Click() {
    undo_->Znovu1Click();
}

void TForm1::ShowUndoneStep(const UndoneStep& step) {
    for (const SizeText& size : step.sizes) {
        // Set as the program sets a text: no change handler runs, no new step.
        SetFieldText(sizeTexts_->Field(size.field), size.text);
        sizeTexts_->Settle();
    }
    AfterMapEdit();
    RedrawMap();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Stays open unless the map may go; a failed save keeps it too.
    event->ignore();
    Guard([&] {
        if (changes_->MayLeave()) {
            event->accept();
        }
    });
}

MapFields TForm1::CurrentFields(bool withDescription) const {
    MapFields f;
    f.name = FieldText(Edit1);
    f.width = FieldText(ComboX);
    f.height = FieldText(ComboY);
    f.speed = FieldText(ComboBox2);
    f.limit = FieldText(ComboBox4);
    f.author = FieldText(Edit2);
    f.min = FieldText(ComboBox5);
    f.max = FieldText(ComboBox6);
    if (withDescription) {
        f.description = MemoLines();
    }
    return f;
}

void TForm1::ShowFields(const MapFields& f) {
    // Setting texts from the program runs no change handler.
    SetFieldText(Edit1, f.name);
    SetFieldText(ComboX, f.width);
    SetFieldText(ComboY, f.height);
    SetFieldText(ComboBox2, f.speed);
    SetFieldText(ComboBox4, f.limit);
    SetFieldText(Edit2, f.author);
    SetFieldText(ComboBox5, f.min);
    SetFieldText(ComboBox6, f.max);
    // Every line is followed by a line break, so that a last empty line
    // stays visible and is listed again.
    QString text;
    for (const auto& line : f.description) {
        text += MemoLineText(line);
        text += QLatin1Char('\n');
    }
    Memo1->setPlainText(text);
}

void TForm1::AfterMapEdit() {
    changes_->Update();
}

MemoLayout TForm1::MemoShownLayout() const {
    // Laid out as the memo shows it, whether or not it has been shown.
    const QTextDocument* doc = Memo1->document();
    MemoLayout memo{Memo1->font(), Memo1->contentsRect().width() - 2 * doc->documentMargin(),
                    doc->defaultTextOption()};
    memo.option.setWrapMode(Memo1->wordWrapMode());
    return memo;
}

TextLines TForm1::MemoLines() const {
    const MemoLayout memo = MemoShownLayout();
    TextLines lines;
    // The blocks' own texts: the memo's plain text would turn no-break spaces
    // into spaces. Each displayed line is one line; a final empty line is not
    // listed.
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty() || block.next().isValid()) {
            AppendShownLines(lines, block.text(), memo);
        }
    }
    return lines;
}

bool TForm1::SaveMap(const QString& fileName) {
    const std::string path = FileSystemPath(fileName);
    if (Exists(path) && !AskOverwrite(this, fileName)) {
        return false;
    }
    SaveMapFile(path, CurrentFields(), MapGrid);
    SetFileName(fileName);
    changes_->Take();
    return true;
}

void TForm1::LoadMap(const QString& fileName) {
    const std::string path = FileSystemPath(fileName);
    if (!Exists(path)) {
        ShowError(this, QStringLiteral("Soubor ") + fileName +
                            QStringLiteral(" neexistuje, nebo nejde otevrit!"));
        return;
    }
    const std::string bytes = ReadFileBytes(path);
    // Read into a grid of its own first: a map the window cannot show is
    // refused before anything changes.
    const auto read = std::make_unique<GridBuffer>();
    MapFields fields = CurrentFields(false);
    std::exception_ptr failed;
    try {
        ApplyMapBytes(bytes, read->grid, fields);
    } catch (const ConvertError&) {
        failed = std::current_exception(); // what was read before it stays
    }
    CheckShowable(fields);
    SetFileName(fileName);
    std::copy_n(&read->grid[0][0], GridExtent * GridExtent, &MapGrid[0][0]);
    ShowFields(fields);
    workspace_->MapChanged();
    // Another map: a new history.
    sizeTexts_->Settle();
    history_.Clear();
    undo_->UpdateUndoActions();
    if (failed) {
        // What was read matches no file: leaving it asks first.
        changes_->Forget();
        std::rethrow_exception(failed);
    }
    changes_->Take();
    RedrawMap();
}

// ---------------------------------------------------------------- tools and mouse

void TForm1::ToolClick(std::uint8_t tool) {
    history_.CloseSizeStep();
    CurrentTool = tool;
    UpdateToolPalette();
}
void TForm1::InormClick() {
    ToolClick(1);
}
void TForm1::IbazClick() {
    ToolClick(2);
}
void TForm1::IskClick() {
    ToolClick(3);
}
void TForm1::IzedClick() {
    ToolClick(4);
}
void TForm1::IhmyzClick() {
    ToolClick(5);
}

void TForm1::ImMouseDown(int x, int y) {
    history_.CloseSizeStep();
    MouseHeld = true;
    strokePixel_ = PointerPixel{x, y};
    PaintLine(*strokePixel_, *strokePixel_);
}

void TForm1::ImMouseMove(int x, int y) {
    ShowCellStatus(PointerIndex(x, CellSize), PointerIndex(y, CellSize));
    // While held, the stroke goes on from the last report's pixel, so that a
    // fast move paints every cell the pointer passed over.
    const PointerPixel at{x, y};
    const PointerPixel from = MouseHeld && strokePixel_ ? *strokePixel_ : at;
    strokePixel_ = MouseHeld ? std::optional(at) : std::nullopt;
    PaintLine(from, at);
}

void TForm1::ShowCellStatus(int cx, int cy) {
    StatusBar1->setPanelText(0, FromCp1250(StatusPositionText(cx, cy)));
    StatusBar1->setPanelText(1, FromCp1250(StatusArmyText(MapGrid, cx, cy)));
}

void TForm1::ImMouseUp(int, int) {
    EndStroke();
}

void TForm1::EndStroke() {
    MouseHeld = false;
    strokePixel_.reset();
    history_.EndStroke();
    undo_->UpdateUndoActions();
    AfterMapEdit(); // once per stroke
}

// ---------------------------------------------------------------- properties

void TForm1::LimitSizeField(SizeField which) {
    QComboBox* field = sizeTexts_->Field(which);
    // References, not copies: a size field may hold megabytes.
    std::string buffers[3];
    const std::string& before = sizeTexts_->Before(which, buffers[0]);
    const std::string& text = FieldTextRef(field, buffers[1]);
    // The user's change with its correction is one step of the history; a
    // text whose conversion fails is one as typed.
    auto record = [&](const std::string& after) {
        history_.RecordSize(which, before, after);
        sizeTexts_->Settle();
        undo_->UpdateUndoActions();
    };
    bool tooLarge = false;
    try {
        tooLarge = IsNumber(text) && StrToInt(text) > 100;
    } catch (...) {
        record(text);
        throw;
    }
    if (tooLarge) {
        SetFieldText(field, IntToText(100));
    }
    record(FieldTextRef(field, buffers[2]));
    RedrawMap();
}

void TForm1::ComboXChange() {
    LimitSizeField(SizeField::Width);
}
void TForm1::ComboYChange() {
    LimitSizeField(SizeField::Height);
}

void TForm1::ComboBox2Change() {
    std::string text = FieldText(ComboBox2);
    if (IsNumber(text)) {
        return;
    }
    if (!text.empty()) {
        text.pop_back();
    }
    SetFieldText(ComboBox2, text);
}

void TForm1::ComboBox3Change() {
    const std::int32_t zoom = StrToInt(FieldText(ComboBox3));
    // A cell size of 0 would divide pointer positions by zero; one beyond 16
    // bits would wrap. Both keep the previous size.
    if (zoom < 1 || zoom > 65535) {
        return;
    }
    CellSize = static_cast<std::uint16_t>(zoom);
    RedrawMap();
}

void TForm1::Button1Click() {
    RedrawMap();
}

void TForm1::Panel2DblClick() {
    for (QWidget* w : std::initializer_list<QWidget*>{Label9, Label3, ComboBox3, Button1}) {
        w->setVisible(w->isHidden());
    }
}
