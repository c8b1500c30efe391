#include "platform/FormBuilder.h"

#include "platform/Controls.h"
#include "platform/LineField.h"
#include "view/Pictures.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <algorithm>
#include <limits>

// kvwindow is a static library: its resources are registered only when asked.
// Q_INIT_RESOURCE must stand outside any namespace.
static void InitLayoutResource() {
    Q_INIT_RESOURCE(hlavni);
}

using namespace kv;

// The stored layout, read once for every window the program makes.
const FormLayout& StoredLayout() {
    static const FormLayout layout = [] {
        InitLayoutResource();
        QFile file(QStringLiteral(":/layout/hlavni.layout.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qFatal("The window's layout table is missing");
        }
        return FormLayout(file.readAll());
    }();
    return layout;
}

namespace {

Picture PictureNamed(const QString& name) {
    static const std::pair<const char*, Picture> pictures[] = {
        {"Inorm", Picture::Inorm}, {"Ibaz", Picture::Ibaz},   {"Isk", Picture::Isk},
        {"Ized", Picture::Ized},   {"Ihmyz", Picture::Ihmyz}, {"InormA", Picture::InormA},
        {"IbazA", Picture::IbazA}, {"IskA", Picture::IskA},
    };
    for (const auto& [text, picture] : pictures) {
        if (name == QLatin1String(text)) {
            return picture;
        }
    }
    qFatal("The window's layout names no picture %s", qPrintable(name));
}

// The classic style draws a group box's frame etched, a shadow line beside a
// light one. One style, owned by the application, serves every box.
QStyle* EtchedFrameStyle() {
    static QStyle* style = [] {
        QStyle* s = QStyleFactory::create(QStringLiteral("Windows"));
        if (s != nullptr) {
            s->setParent(qApp);
        }
        return s;
    }();
    return style;
}

} // namespace

QWidget* FormBuilder::MakeControl(const LayoutRow& row) {
    QWidget* parent = Made(row.parent);
    const QString text = row.text.value_or(QString());
    QWidget* control = nullptr;
    if (row.kind == u"Label") {
        auto* l = new QLabel(text, parent);
        l->setTextFormat(Qt::PlainText);
        l->lower(); // beneath the fields
        control = l;
    } else if (row.kind == u"ComboBox") {
        control = MakeCombo(parent, row, text);
    } else if (row.kind == u"Edit") {
        auto* e = new TEdit(parent);
        e->setText(text);
        control = e;
    } else if (row.kind == u"Panel") {
        control = new TPanel(parent, row.bevel);
    } else if (row.kind == u"StatusBar") {
        auto* bar = new TStatusBar(parent);
        for (int i = 0; i < row.panels.size(); ++i) {
            bar->setPanelText(i, row.panels[i]);
        }
        control = bar;
    } else if (row.kind == u"Image") {
        control = new TImage(parent, surface_);
    } else if (row.kind == u"Picture") {
        control = new TPicture(parent, PictureImage(PictureNamed(row.picture)), row.transparent);
    } else if (row.kind == u"GroupBox") {
        auto* g = new QGroupBox(text, parent);
        // The old box's etched frame, its caption set into the top line. The
        // application's style may draw none that shows (Fusion's faint one
        // lies beneath the memo), so the box keeps a classic style of its own.
        g->setStyle(EtchedFrameStyle());
        control = g;
    } else if (row.kind == u"Memo") {
        auto* m = new TMemo(parent);
        m->setFrameStyle(QFrame::NoFrame);
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setPlainText(text);
        control = m;
    } else if (row.kind == u"Button") {
        control = new TButton(text, parent);
    } else {
        qFatal("%s in the window's layout is of no known kind", qPrintable(row.name));
    }
    control->setObjectName(row.name);
    // A control without a rectangle is placed by the window's resize rule.
    if (row.rect) {
        QRect rect = *row.rect;
        if (auto* l = qobject_cast<QLabel*>(control)) {
            // Labels size themselves to their text, which the stand-in font
            // may make wider than the stored width.
            rect.setWidth(std::max(rect.width(), l->fontMetrics().horizontalAdvance(text) + 1));
        }
        control->setGeometry(rect);
    }
    if (row.hidden) {
        control->setVisible(false);
    }
    if (row.onTop) {
        control->raise();
    }
    made_.insert(row.name, control);
    return control;
}

QComboBox* FormBuilder::MakeCombo(QWidget* parent, const LayoutRow& row, const QString& text) {
    // The field's own behaviour (list position, wheel, which edits and picks
    // it reports) is TComboBox's.
    auto* c = new TComboBox(parent);
    c->setStyle(NarrowArrowStyle());
    c->setMaxVisibleItems(12);
    c->addItems(row.items);
    c->setEditText(text);
    return c;
}
