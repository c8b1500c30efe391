/*
 * Puts a proxy style over the platform's own, whose tool bar extension icons fetch their picture
 * late. UseEditorStyle stores the current style's name behind Key() and builds the proxy's base
 * from it; a filled name also marks the work as done. EditorStyle then answers those two icons
 * with an engine that asks the base style when first painted, measured or queried.
 */
#include "platform/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <utility>

namespace {

// An icon that is the base style's standard icon, asked for on first use.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QStyle* base, QStyle::StandardPixmap which) : base_(base), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Made().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Made().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Made().availableSizes(mode, state);
    }
    bool isNull() override { return Made().isNull(); }
    QString key() const override { return QStringLiteral("KvDeferredIcon"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    // The flag is set whatever comes back, so a missing style or an empty icon is not asked for
    // again.
    const QIcon& Made() {
        if (!made_) {
            made_ = true;
            if (base_) {
                icon_ = base_->standardIcon(which_);
            }
        }
        return icon_;
    }

    // Icons can outlive the style; this turns null with its deletion, and the icon then stays
    // empty.
    QPointer<QStyle> base_;
    QStyle::StandardPixmap which_;
    bool made_ = false;
    QIcon icon_;
};

class EditorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton ||
            which == SP_ToolBarVerticalExtensionButton) {
            // The engine gets the base style, not this one: asking this override again would yield
            // another deferred icon, without end.
            return QIcon(new DeferredIconEngine(baseStyle(), which));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

QString& Key() {
    static QString key;
    return key;
}

} // namespace

void UseEditorStyle() {
    if (!Key().isEmpty()) {
        return;
    }
    // The style Qt itself would have taken (the desktop's, or -style's).
    Key() = QApplication::style()->name();
    // setStyle deletes the style in use, so the proxy wraps a new instance, which it owns.
    QApplication::setStyle(new EditorStyle(QStyleFactory::create(Key())));
}

QString EditorStyleKey() {
    return Key().isEmpty() ? QApplication::style()->name() : Key();
}
