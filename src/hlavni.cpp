#include "hlavni.h"

#include "Vypocet.h"
#include "mapfile/MapFile.h"
#include "platform/Cp1250.h"
#include "model/Errors.h"
#include "Painting.h"
#include "view/Renderer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <dirent.h>
#include <limits>
#include <optional>
#include <sys/stat.h>

using namespace kv;

TForm1* Form1 = nullptr;

// ---------------------------------------------------------------- controls

TPanel::TPanel(QWidget* parent, bool bevel) : QFrame(parent) {
    // A panel hides what lies beneath it, as Label8 does beneath Panel1; a
    // plain QFrame would let it show through.
    setAutoFillBackground(true);
    if (bevel) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    }
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt hands a double click on a label up to its parent; only one on the
    // panel's own surface counts.
    if (childAt(event->position().toPoint()) == nullptr) {
        emit DblClick();
    }
    event->accept();
}

TPicture::TPicture(QWidget* parent, const QImage& picture, bool transparent) : QWidget(parent) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (transparent && !image.isNull()) {
        // The colour of the lower-left pixel is not painted.
        const QRgb key = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == key) {
                    line[x] = 0;
                }
            }
        }
    }
    pixmap_ = QPixmap::fromImage(image);
}

void TPicture::setStretch(bool stretch) {
    if (stretch_ != stretch) {
        stretch_ = stretch;
        update();
    }
}

void TPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (stretch_) {
        p.drawPixmap(rect(), pixmap_);
    } else {
        p.drawPixmap((width() - pixmap_.width()) / 2, (height() - pixmap_.height()) / 2, pixmap_);
    }
}

void TPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Click();
    }
}

TImage::TImage(QWidget* parent, const QImage* surface) : QWidget(parent), surface_(surface) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::paintEvent(QPaintEvent* event) {
    // Beyond the surface the panel behind shows through.
    const QRect area = event->rect() & surface_->rect();
    if (!area.isEmpty()) {
        QPainter p(this);
        p.drawImage(area.topLeft(), *surface_, area);
    }
}

namespace {
int PixelOf(qreal coordinate) {
    return static_cast<int>(std::floor(coordinate));
}
} // namespace

void TImage::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

TStatusBar::TStatusBar(QWidget* parent) : QFrame(parent) {
    const Qt::Alignment align[] = {Qt::AlignCenter, Qt::AlignCenter,
                                   Qt::AlignRight | Qt::AlignVCenter};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusBar1.Panel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(align[i]);
        label->setTextFormat(Qt::PlainText);
        panels_.push_back(label);
    }
}

QString TStatusBar::panelText(int i) const {
    return panel(i)->text();
}

void TStatusBar::setPanelText(int i, const QString& text) {
    panel(i)->setText(text);
}

void TStatusBar::resizeEvent(QResizeEvent*) {
    const int h = height();
    panel(0)->setGeometry(0, 2, 40, h - 2);
    panel(1)->setGeometry(42, 2, 80, h - 2);
    panel(2)->setGeometry(124, 2, std::max(0, width() - 124), h - 2);
}

// ---------------------------------------------------------------- helpers

std::string FieldText(const QComboBox* field) {
    return ToCp1250(field->currentText());
}
std::string FieldText(const QLineEdit* field) {
    return ToCp1250(field->text());
}
void SetFieldText(QComboBox* field, const std::string& text) {
    field->setEditText(FromCp1250(text));
}
void SetFieldText(QLineEdit* field, const std::string& text) {
    field->setText(FromCp1250(text));
}

namespace {
// A modal box with the stop icon and one "OK", the default and the answer to
// Esc.
void ShowStopBox(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
} // namespace

void ShowError(QWidget* parent, const QString& message) {
    // The doubled "&" keeps an access-key label from swallowing it; the box
    // shows what such a label would.
    const std::string shown = LabelShownText(ShowErrorLabel(ToCp1250(message)));
    ShowStopBox(parent, QStringLiteral("Error"), FromCp1250(shown));
}

void ShowErrorDisplay(QWidget* parent, const std::string& message) {
    ShowStopBox(parent, QStringLiteral("KV"), FromCp1250(ErrorDisplayText(message)));
}

template <class F> void TForm1::Guard(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorDisplay(this, e.what());
    }
}

namespace {

QStringList NumberList(std::initializer_list<std::pair<int, int>> runs, int step = 1) {
    QStringList items;
    for (const auto& [from, to] : runs) {
        for (int v = from; v <= to; v += step) {
            items << QString::number(v);
        }
    }
    return items;
}

QStringList ArmySizeList() {
    QStringList items = NumberList({{1, 50}});
    items << NumberList({{52, 80}}, 2);
    for (int v : {84, 88, 92, 94, 98}) {
        items << QString::number(v);
    }
    items << NumberList({{100, 200}}, 10) << NumberList({{220, 400}}, 20)
          << NumberList({{450, 1000}}, 50);
    return items;
}

// Drop-down fields of 41 pixels must show three digits: a narrow arrow button
// leaves the text the room the old fields gave it.
class TComboStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override {
        if (cc == CC_ComboBox) {
            const QRect r = option->rect;
            constexpr int arrow = 13;
            constexpr int frame = 2;
            if (sc == SC_ComboBoxArrow) {
                return QRect(r.right() - arrow - frame + 1, r.top() + frame, arrow,
                             r.height() - 2 * frame);
            }
            if (sc == SC_ComboBoxEditField) {
                return QRect(r.left() + frame + 1, r.top() + frame,
                             r.width() - arrow - 2 * frame - 1, r.height() - 2 * frame);
            }
        }
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }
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
    void insertFromMimeData(const QMimeData* source) override {
        if (source == nullptr || !source->hasText()) {
            return;
        }
        QMimeData text;
        text.setText(source->text());
        QPlainTextEdit::insertFromMimeData(&text);
    }
};

QStyle* NarrowArrowStyle() {
    static TComboStyle* style = [] {
        auto* s = new TComboStyle(QApplication::style()->name());
        s->setParent(qApp);
        return s;
    }();
    return style;
}

QFont WindowFont() {
    const QString family = QStringLiteral("MS Sans Serif");
    QFont font(QFontDatabase::hasFamily(family) ? family : QStringLiteral("Sans Serif"));
    if (!QFontDatabase::hasFamily(family)) {
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(8);
    return font;
}

} // namespace

// ---------------------------------------------------------------- the window

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    Form1 = this;
    BuildControls();
    BindEvents();
    FormCreate();
}

TForm1::~TForm1() {
    // Closing the window moves the focus, which some controls report; no
    // handler may run once the members below are gone.
    for (QObject* sender : findChildren<QObject*>()) {
        QObject::disconnect(sender, nullptr, this, nullptr);
    }
    qApp->removeEventFilter(this);
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::BuildControls() {
    setFont(WindowFont());
    setWindowIcon(QPixmap::fromImage(IconImage()));

    auto* menu = menuBar()->addMenu(QStringLiteral("Soubor"));
    menu->setObjectName(QStringLiteral("Soubor1"));
    Otevt1 = menu->addAction(QString::fromUtf8("&Otevřít"));
    Otevt1->setObjectName(QStringLiteral("Otevt1"));
    Otevt1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Uloit1 = menu->addAction(QString::fromUtf8("&Uložit jako.."));
    Uloit1->setObjectName(QStringLiteral("Uloit1"));
    Uloit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    Konec1 = menu->addAction(QStringLiteral("Konec"));
    Konec1->setObjectName(QStringLiteral("Konec1"));
    Konec1->setShortcut(QKeySequence(Qt::Key_Escape));
    // The shortcuts act anywhere in the window.
    for (QAction* a : {Otevt1, Uloit1, Konec1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    // The client area: Panel1 fills it; Label8 lies beneath Panel1, never
    // seen; ComboBox4 is stacked above it.
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);

    auto label = [](QWidget* parent, const char* name, int x, int y, int w, int h,
                    const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        // Labels size themselves to their text, which the stand-in font may
        // make wider than the stored width, and lie beneath the fields.
        l->setGeometry(x, y, std::max(w, l->fontMetrics().horizontalAdvance(text) + 1), h);
        l->lower();
        return l;
    };
    auto combo = [](QWidget* parent, const char* name, int x, int y, int w, int h,
                    const QString& text, const QStringList& items) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setStyle(NarrowArrowStyle());
        c->setEditable(true);
        // The old fields neither completed typed text from their list nor
        // added confirmed text to it; both would change what handlers see.
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
        // Qt also reports leaving the field, or Return, as a pick when the
        // text matches another item; the old fields did not. Only edits and
        // real picks from the list run a handler.
        QObject::disconnect(c->lineEdit(), &QLineEdit::editingFinished, c, nullptr);
        QObject::disconnect(c->lineEdit(), &QLineEdit::returnPressed, c, nullptr);
        c->setMaxVisibleItems(12);
        // A map file may bring texts of any length; Qt would cut them at 32767.
        c->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
        c->addItems(items);
        c->setEditText(text);
        c->setGeometry(x, y, w, h);
        return c;
    };
    auto edit = [](QWidget* parent, const char* name, int x, int y, int w, int h) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(std::numeric_limits<int>::max());
        e->setGeometry(x, y, w, h);
        return e;
    };

    Label8 = label(Client, "Label8", 8, 216, 24, 13, QStringLiteral("Limit:"));
    Panel1 = new TPanel(Client, false);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 452, 293);

    Panel2 = new TPanel(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel3 = new TPanel(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    StatusBar1 = new TStatusBar(Panel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setPanelText(2, QStringLiteral("Ver. 0.04 alfa 06/2004"));

    surface_ = QImage(); // created by FormCreate
    Im = new TImage(Panel3, &surface_);
    Im->setObjectName(QStringLiteral("Im"));
    Im->setGeometry(17, 17, 2000, 2000);

    Label1 = label(Panel2, "Label1", 8, 10, 40, 13, QStringLiteral("Velikost:"));
    ComboX = combo(Panel2, "ComboX", 8, 24, 41, 21, QStringLiteral("10"), {});
    ComboY = combo(Panel2, "ComboY", 48, 24, 41, 21, QStringLiteral("10"), {});
    auto picture = [this](const char* name, Picture p, int x, int y, bool transparent = false) {
        auto* pic = new TPicture(Panel2, PictureImage(p), transparent);
        pic->setObjectName(QString::fromLatin1(name));
        pic->setGeometry(x, y, 25, 25);
        return pic;
    };
    Inorm = picture("Inorm", Picture::Inorm, 8, 56);
    Ibaz = picture("Ibaz", Picture::Ibaz, 32, 56);
    Isk = picture("Isk", Picture::Isk, 56, 56);
    Ized = picture("Ized", Picture::Ized, 80, 56);
    Ihmyz = picture("Ihmyz", Picture::Ihmyz, 8, 84, true);
    ComboHmyz = combo(Panel2, "ComboHmyz", 40, 88, 49, 21, QStringLiteral("1"), ArmySizeList());
    ComboBox1 = combo(Panel2, "ComboBox1", 8, 112, 97, 21, QString::fromUtf8("Beruška"),
                      {QString::fromUtf8("Beruška"), QString::fromUtf8("Chrobák"),
                       QString::fromUtf8("Vosička"), QString::fromUtf8("Komár"),
                       QStringLiteral("Hovado"), QString::fromUtf8("Šváb")});
    Label5 = label(Panel2, "Label5", 8, 138, 34, 13, QString::fromUtf8("Název:"));
    Edit1 = edit(Panel2, "Edit1", 8, 152, 97, 19);
    Label2 = label(Panel2, "Label2", 8, 175, 28, 13, QStringLiteral("Autor:"));
    Edit2 = edit(Panel2, "Edit2", 8, 189, 97, 19);
    ComboBox2 =
        combo(Panel2, "ComboBox2", 56, 216, 41, 21, QStringLiteral("3"), NumberList({{1, 10}}));
    Label6 = label(Panel2, "Label6", 8, 224, 44, 13, QStringLiteral("Rychlost:"));
    Label7 = label(Panel2, "Label7", 8, 248, 24, 13, QStringLiteral("Limit:"));
    Label4 = label(Panel2, "Label4", 8, 264, 46, 13, QStringLiteral("min / max"));
    ComboBox5 = combo(Panel2, "ComboBox5", 8, 280, 41, 21, QStringLiteral("0"), {});
    ComboBox6 = combo(Panel2, "ComboBox6", 56, 280, 41, 21, QStringLiteral("100"), {});
    GroupBox1 = new QGroupBox(QString::fromUtf8("Komentář"), Panel2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(1, 308, 111, 93);
    Memo1 = new TMemo(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setGeometry(2, 15, 107, 76);
    Label9 = label(Panel2, "Label9", 8, 416, 32, 13, QStringLiteral("Servis:"));
    Label3 = label(Panel2, "Label3", 8, 440, 30, 13, QStringLiteral("Zoom:"));
    ComboBox3 = combo(Panel2, "ComboBox3", 48, 440, 41, 21, QStringLiteral("20"),
                      QStringList{QStringLiteral("2")} + NumberList({{4, 40}}));
    Button1 = new QPushButton(QStringLiteral("&Obnovit"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 472, 57, 17);
    for (QWidget* w : std::initializer_list<QWidget*>{Label9, Label3, ComboBox3, Button1}) {
        w->setVisible(false);
    }
    InormA = picture("InormA", Picture::InormA, 200, 408);
    IbazA = picture("IbazA", Picture::IbazA, 200, 408);
    IskA = picture("IskA", Picture::IskA, 200, 408);

    ComboBox4 =
        combo(Client, "ComboBox4", 56, 240, 41, 21, QStringLiteral("4"), NumberList({{2, 100}}, 2));
    ComboBox4->raise();

    // Tab order: within the left column, then the limit field.
    QWidget* order[] = {ComboX,    ComboY,    Button1, ComboBox1, ComboHmyz, Edit1,    ComboBox2,
                        ComboBox5, ComboBox6, Memo1,   Edit2,     ComboBox3, ComboBox4};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }

    // The area below the menu bar is 452 x 293 at start; the client area's
    // panels follow its size.
    Client->installEventFilter(this);
    qApp->installEventFilter(this);
    resize(452, 293 + menuBar()->sizeHint().height());
    move(196, 115);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // An Esc that closes an open list or menu only closes it; without this
    // the window's Esc shortcut would end the program as well.
    if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget() != nullptr &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return false;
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
    bindChange(ComboHmyz, &TForm1::ComboYChange);
    bindChange(ComboBox2, &TForm1::ComboBox2Change);
    bindChange(ComboBox3, &TForm1::ComboBox3Change);

    connect(Im, &TImage::MouseDown, this,
            [this](int x, int y) { Guard([&] { ImMouseDown(x, y); }); });
    connect(Im, &TImage::MouseMove, this,
            [this](int x, int y) { Guard([&] { ImMouseMove(x, y); }); });
    connect(Im, &TImage::MouseUp, this, [this](int x, int y) { Guard([&] { ImMouseUp(x, y); }); });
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
    ClearMap();
    Im->resize(100 * CellSize, 100 * CellSize);
    surface_ = MakeSurface(Im->width(), Im->height());
    renderer_ = std::make_unique<MapRenderer>(surface_);
    Guard([this] { RedrawMap(); });
}

void TForm1::SetFileName(const QString& name) {
    CurrentFileName = ToCp1250(name);
    setWindowTitle(QStringLiteral("Kavrel Map Editor - ") + name);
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
        Im->resize(renderer_->RedrawMap(MapGrid, *size, CellSize));
    }
    Im->update();
}

void TForm1::PaintCell(int ci, int ri) {
    const std::string w = FieldText(ComboX);
    const std::string h = FieldText(ComboY);
    const std::string name = FieldText(ComboBox1);
    const std::string count = FieldText(ComboHmyz);
    const auto cell = kv::PaintCell(MapGrid, ci, ri, CurrentTool, MouseHeld, {w, h, name, count});
    if (!cell) {
        return;
    }
    try {
        renderer_->DrawTile(cell->tile, cell->x, cell->y, CellSize);
    } catch (...) {
        return; // a failure while drawing is dropped; the cell's values stay
    }
    // Cells lie within 100 * 65535 pixels: the square fits in int.
    const CellSquare sq = CellDestination(cell->x, cell->y, CellSize);
    const QRect dirty =
        surface_.rect() & QRect(static_cast<int>(sq.left), static_cast<int>(sq.top),
                                static_cast<int>(sq.size), static_cast<int>(sq.size));
    if (!dirty.isEmpty()) {
        Im->update(dirty);
    }
}

// ---------------------------------------------------------------- menu

namespace {

struct GridBuffer {
    Grid grid;
};

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Texts larger than these take Qt's fields and memo seconds to lay out (a
// long unbroken word in the wrapping memo costs time by its square); such a
// map is refused with a message instead of freezing the editor.
constexpr std::size_t MaxShownFieldBytes = 512 * 1024;
constexpr std::size_t MaxShownDescription = 32 * 1024; // characters, a line end counting one

void CheckShowable(const MapFields& f) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"name", &f.name},   {"width", &f.width},   {"height", &f.height}, {"speed", &f.speed},
        {"limit", &f.limit}, {"author", &f.author}, {"min", &f.min},       {"max", &f.max}};
    for (const auto& [tag, text] : texts) {
        if (text->size() > MaxShownFieldBytes) {
            throw UserError("Mapu nelze zobrazit: text <" + std::string(tag) + "> ma " +
                            std::to_string(text->size()) + " znaku, editor ukaze nejvyse " +
                            std::to_string(MaxShownFieldBytes) + "!");
        }
    }
    const std::size_t description = f.description.bytes() + f.description.size();
    if (description > MaxShownDescription) {
        throw UserError("Mapu nelze zobrazit: popis ma " + std::to_string(description) +
                        " znaku, editor ukaze nejvyse " + std::to_string(MaxShownDescription) +
                        "!");
    }
}

} // namespace

std::string FileSystemPath(const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    if (!name.contains(QChar::ReplacementCharacter)) {
        return encoded.toStdString();
    }
    // Qt decodes a name whose bytes are no valid text in the locale with
    // replacement characters, and encoding that back names another file. Each
    // such part of the path is looked up among its folder's entries instead.
    // Qt's dialogs hold nothing better to go by.
    std::string path = name.startsWith(QLatin1Char('/')) ? "/" : "";
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::string part = QFile::encodeName(parts[i]).toStdString();
        if (parts[i].contains(QChar::ReplacementCharacter)) {
            if (DIR* dir = ::opendir(path.empty() ? "." : path.c_str())) {
                int matches = 0;
                std::string found;
                // An entry whose name really holds U+FFFD looks the same: the
                // one whose bytes are no text is the one Qt had to decode.
                while (const dirent* entry = ::readdir(dir)) {
                    const QString decoded = QFile::decodeName(entry->d_name);
                    if (decoded == parts[i] && QFile::encodeName(decoded) != entry->d_name) {
                        ++matches;
                        found = entry->d_name;
                    }
                }
                ::closedir(dir);
                if (matches == 1) {
                    part = found;
                }
            }
        }
        path += part;
        if (i + 1 < parts.size() || name.endsWith(QLatin1Char('/'))) {
            path += '/';
        }
    }
    return path;
}

namespace {

// The map file dialogs: one filter, no default extension. The filter takes
// ".XML" in any letter case, as map files on Linux are often ".xml". Each
// command keeps its dialog, a child of the window, for the whole run: every
// new dialog left 20 to 40 KB behind in Qt, most of it in the pixmap cache,
// which keeps the drawn pictures of each dialog's own icons under keys no
// later dialog asks for. Returns the chosen path, or nothing when cancelled.
std::optional<QString> AskMapFile(QWidget* parent, const char* name, const QString& title,
                                  QFileDialog::AcceptMode mode) {
    const QString objectName = QString::fromLatin1(name);
    auto* dialog = parent->findChild<QFileDialog*>(objectName, Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) {
        dialog = new QFileDialog(parent, title);
        dialog->setObjectName(objectName);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(mode);
        // Opening accepts names of missing files (LoadMap says so); saving
        // never asks about overwriting here (SaveMap asks itself).
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setNameFilter(QStringLiteral("Tarvo XML (*.[Xx][Mm][Ll])"));
    }
    QPointer<QFileDialog> guard(dialog);
    const int result = dialog->exec();
    if (guard.isNull()) {
        return std::nullopt;
    }
    // The name field's list of completions outlives the dialog's closing
    // (and may pop up late, when a folder it waited for is read): left
    // open, it would take every key and click from the window.
    if (auto* completer = dialog->findChild<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        completer->popup()->hide();
    }
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

} // namespace

void TForm1::Otevt1Click() {
    if (const auto path = AskMapFile(this, "OpenDialog1", QString(), QFileDialog::AcceptOpen)) {
        LoadMap(*path);
    }
}

void TForm1::Uloit1Click() {
    if (const auto path = AskMapFile(this, "SaveDialog1", QString::fromUtf8("Uložit mapu"),
                                     QFileDialog::AcceptSave)) {
        SaveMap(*path);
    }
}

void TForm1::Konec1Click() {
    close();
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
    QStringList lines;
    for (const auto& line : f.description) {
        lines << FromCp1250(line);
    }
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

TextLines TForm1::MemoLines() const {
    // Lay the text out as the memo shows it, whether or not it has been
    // shown or is scrolled: each displayed line is one line.
    const QTextDocument* doc = Memo1->document();
    const qreal width = Memo1->contentsRect().width() - 2 * doc->documentMargin();
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(Memo1->wordWrapMode());
    TextLines lines;
    const QString text = Memo1->toPlainText();
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& para = paragraphs[p];
        if (para.isEmpty()) {
            if (p + 1 < paragraphs.size()) {
                lines.push_back({}); // a final empty line is not listed
            }
            continue;
        }
        QTextLayout layout(para, Memo1->font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max<qreal>(width, 1));
            lines.push_back(ToCp1250(para.mid(line.textStart(), line.textLength())));
        }
        layout.endLayout();
    }
    return lines;
}

void TForm1::SaveMap(const QString& fileName) {
    const std::string path = FileSystemPath(fileName);
    if (Exists(path)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                        QString::fromUtf8("Chcete přepsat soubor ") + fileName +
                            QStringLiteral(" ?"),
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // Closing the question by its title bar counts as No: overwriting a
        // file the user did not confirm loses data.
        if (box.clickedButton() != yes) {
            return;
        }
    }
    SaveMapFile(path, CurrentFields(), MapGrid);
    SetFileName(fileName);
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
    if (failed) {
        std::rethrow_exception(failed);
    }
    RedrawMap();
}

// ---------------------------------------------------------------- tools and mouse

void TForm1::ToolClick(std::uint8_t tool) {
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
    MouseHeld = true;
    PaintCell(PointerIndex(x, CellSize), PointerIndex(y, CellSize));
}

void TForm1::ImMouseMove(int x, int y) {
    const int cx = PointerIndex(x, CellSize);
    const int cy = PointerIndex(y, CellSize);
    StatusBar1->setPanelText(0, FromCp1250(StatusPositionText(cx, cy)));
    StatusBar1->setPanelText(1, FromCp1250(StatusArmyText(MapGrid, cx, cy)));
    PaintCell(cx, cy);
}

void TForm1::ImMouseUp(int, int) {
    MouseHeld = false;
}

// ---------------------------------------------------------------- properties

void TForm1::LimitSizeField(QComboBox* field) {
    const std::string text = FieldText(field);
    if (IsNumber(text) && StrToInt(text) > 100) {
        SetFieldText(field, IntToText(100));
    }
    RedrawMap();
}

void TForm1::ComboXChange() {
    LimitSizeField(ComboX);
}
void TForm1::ComboYChange() {
    LimitSizeField(ComboY);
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
