#include "platform/Controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComplex>
#include <algorithm>
#include <cmath>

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
