#include "platform/Controls.h"

#include "platform/AppStyle.h"
#include "platform/LineField.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionComplex>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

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
    // The old panel's double click was the left button's alone.
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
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

TImage::TImage(QWidget* parent, const kv::MapSurface* surface)
    : QWidget(parent), surface_(surface) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::paintEvent(QPaintEvent* event) {
    // Beyond the surface the panel behind shows through.
    const QRect area = event->rect() & surface_->rect();
    if (!area.isEmpty()) {
        QPainter p(this);
        surface_->Paint(p, area);
    }
}

namespace {
int PixelOf(qreal coordinate) {
    return static_cast<int>(std::floor(coordinate));
}

// The buttons the old image reported. The side buttons (back, forward) it
// never saw: they neither paint nor hold the pointer.
constexpr Qt::MouseButtons ReportedButtons = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
} // namespace

void TImage::mousePressEvent(QMouseEvent* event) {
    if (!ReportedButtons.testFlag(event->button())) {
        event->ignore();
        return;
    }
    emit MouseDown(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at(PixelOf(event->position().x()), PixelOf(event->position().y()));
    // Qt keeps sending the moves to the widget a press was on, whichever
    // button it was; with only a side button held, a move outside the image
    // is none of the image's.
    if (!rect().contains(at) && (event->buttons() & ReportedButtons) == Qt::NoButton) {
        event->ignore();
        return;
    }
    emit MouseMove(at.x(), at.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (!ReportedButtons.testFlag(event->button())) {
        event->ignore();
        return;
    }
    emit MouseUp(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

void TButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

namespace {
// Qt gives a line edit without a completer one of its own when it becomes a
// combo box's, at half a million instructions, only for the field to drop it
// at once. A line edit that holds this one for that moment gets none.
QCompleter* PassingCompleter() {
    static QCompleter* completer = [] {
        auto* c = new QCompleter(qApp);
        c->setCompletionMode(QCompleter::InlineCompletion); // makes no list of its own
        return c;
    }();
    return completer;
}
} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    // What setEditable(true) does, with the field's own line in place of
    // the QLineEdit it would make only to have it replaced: that line and
    // the two completers Qt would give the lines were a sixth of the
    // window's start-up.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const bool listAsMenu = style()->styleHint(QStyle::SH_ComboBox_Popup, &option, this);
    if (listAsMenu) {
        // The list is made before the field is editable, as setEditable
        // makes it: a menu-like list gets its scroll arrows then.
        view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // The field's line holds texts of any length (TEdit).
    auto* line = new TEdit(this);
    line->setPalette(palette());
    line->setCompleter(PassingCompleter());
    setLineEdit(line);
    // The old fields neither completed typed text from their list nor
    // added confirmed text to it; both would change what handlers see.
    setCompleter(nullptr);
    // setEditable's last steps: the list's delegate and margins follow the
    // editable field, as any change of style makes them.
    view();
    QEvent restyled(QEvent::StyleChange);
    QComboBox::changeEvent(&restyled);
    if (!testAttribute(Qt::WA_Resized)) {
        adjustSize();
    }
    setInsertPolicy(QComboBox::NoInsert);
    // Qt also reports leaving the field, or Return, as a pick when the
    // text matches another item; the old fields did not. Only edits and
    // real picks from the list run a handler.
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    // Qt's default lets the wheel take the focus, and turn the field with it.
    setFocusPolicy(Qt::StrongFocus);
    // Qt moves the list position only on picks; here it follows every text,
    // also one set by the program or one that was there before the entries.
    connect(this, &QComboBox::editTextChanged, this, &TComboBox::FollowText);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TComboBox::FollowText);
}

int TComboBox::ShownIndex() const {
    return findText(currentText());
}

void TComboBox::FollowText() {
    // The entry holds the very text shown, so the field's text stays as it is.
    const int shown = ShownIndex();
    if (shown >= 0 && shown != currentIndex()) {
        setCurrentIndex(shown);
    }
}

void TComboBox::StepFromNoEntry(bool down) {
    if (down && count() > 0) {
        setCurrentIndex(0); // shows the entry's text even where Qt's position was 0
        emit activated(0);
        emit textActivated(itemText(0));
    }
}

void TComboBox::showPopup() {
    QComboBox::showPopup();
    if (ShownIndex() < 0 && view()->isVisible()) {
        // Qt highlights the last entry picked; the shown text names none.
        view()->selectionModel()->clear();
        view()->scrollToTop();
    }
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    // Qt steps from its list position, which a text naming no entry leaves
    // on the last entry picked. These are the keys Qt steps by.
    if (ShownIndex() < 0) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool up = event->key() == Qt::Key_PageUp ||
                        (event->key() == Qt::Key_Up && !mods.testFlag(Qt::ControlModifier));
        const bool down =
            event->key() == Qt::Key_PageDown ||
            (event->key() == Qt::Key_Down && !(mods & (Qt::ControlModifier | Qt::AltModifier)));
        if (up || down) {
            event->accept();
            StepFromNoEntry(down);
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void TComboBox::wheelEvent(QWheelEvent* event) {
    // The wheel turns only the field that has the focus; over another one it
    // goes on to what lies beneath.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    if (ShownIndex() < 0) {
        event->accept();
        if (event->angleDelta().y() != 0) {
            StepFromNoEntry(event->angleDelta().y() < 0);
        }
        return;
    }
    QComboBox::wheelEvent(event);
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

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        return;
    }
    QMimeData text;
    text.setText(source->text());
    QPlainTextEdit::insertFromMimeData(&text);
}

namespace {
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
} // namespace

QStyle* NarrowArrowStyle() {
    static TComboStyle* style = [] {
        auto* s = new TComboStyle(EditorStyleKey());
        s->setParent(qApp);
        return s;
    }();
    return style;
}

QAction* MenuItem(QWidget* window, QMenu* menu, const QString& text, const char* name,
                  const QList<QKeySequence>& keys) {
    QAction* item = menu->addAction(text);
    item->setObjectName(QLatin1String(name));
    item->setShortcuts(keys);
    item->setShortcutContext(Qt::WindowShortcut);
    window->addAction(item);
    return item;
}
