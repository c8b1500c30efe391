/*
 * Collects a new map size, an anchor and the wall choice, and offers them through getters without
 * applying anything itself. The outline keeps no copy of these values but reads them from the
 * dialog at each paint. Whatever changes the size or the anchor must therefore end in an update of
 * the outline: the constructor connects the two fields to it, and SetAnchor does it for the
 * arrows.
 */
#include "workspace/ResizeDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

// The old map's outline and the new one's, placed by the anchor.
class ResizeDialog::Outline : public QWidget {
public:
    explicit Outline(ResizeDialog& dialog) : QWidget(&dialog), dialog_(dialog) {
        setObjectName(QStringLiteral("Obrys"));
        setFixedSize(160, 160);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        const MapArea from = dialog_.current_;
        const MapArea to = dialog_.Size();
        // The old map's top left in cells of the new map, whose own top left is (0, 0); negative
        // where the old map sticks out to the left or above.
        const CellPos shift = ResizeShift(from, to, dialog_.anchor_);
        // Both outlines in one frame: from the smaller left and top to the
        // larger right and bottom.
        const int left = std::min(0, shift.x);
        const int top = std::min(0, shift.y);
        const int right = std::max(from.columns, shift.x + to.columns);
        const int bottom = std::max(from.rows, shift.y + to.rows);
        // One scale for both directions keeps the proportions; the 12 is a margin of 6 pixels on
        // two sides, and the 1 keeps the divisor above zero. With 10 x 10 cells growing to 20 x 20
        // at shift 0 it is 148 / 20 = 7.4, so the old map is a 74 pixel square at (6, 6).
        const double scale =
            (width() - 12) / static_cast<double>(std::max({right - left, bottom - top, 1}));
        const auto place = [&](int x, int y, int w, int h) {
            return QRectF(6 + (x - left) * scale, 6 + (y - top) * scale, w * scale, h * scale);
        };
        p.setBrush(QColor(160, 160, 160, 120));
        p.setPen(QPen(palette().text().color(), 1, Qt::DashLine));
        p.drawRect(place(shift.x, shift.y, from.columns, from.rows));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().highlight().color(), 2));
        p.drawRect(place(0, 0, to.columns, to.rows));
    }

private:
    ResizeDialog& dialog_;
};

ResizeDialog::ResizeDialog(const MapArea& current, QWidget* parent)
    : QDialog(parent), current_(current) {
    setObjectName(QStringLiteral("ZmenitVelikostDialog"));
    setWindowTitle(QString::fromUtf8("Změnit velikost"));
    auto* fields = new QFormLayout;
    width_ = new QSpinBox(this);
    width_->setObjectName(QStringLiteral("Sirka"));
    height_ = new QSpinBox(this);
    height_->setObjectName(QStringLiteral("Vyska"));
    for (auto [field, value] :
         {std::pair{width_, current.columns}, std::pair{height_, current.rows}}) {
        // The range goes first: a new spin box ends at 99 and would cut a larger value.
        field->setRange(1, GridMax);
        field->setValue(std::clamp(value, 1, GridMax));
    }
    fields->addRow(QString::fromUtf8("Šířka:"), width_);
    fields->addRow(QString::fromUtf8("Výška:"), height_);

    auto* anchors = new QGridLayout;
    anchors->setSpacing(2);
    // The group is exclusive by default, so checking one arrow unchecks the one before.
    auto* group = new QButtonGroup(this);
    static const char* const arrows[9] = {"↖", "↑", "↗", "←", "•", "→", "↙", "↓", "↘"};
    for (int i = 0; i < 9; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("Kotva%1").arg(i + 1));
        button->setText(QString::fromUtf8(arrows[i]));
        button->setCheckable(true);
        button->setFixedSize(28, 28);
        group->addButton(button, i);
        anchors->addWidget(button, i / 3, i % 3);
        anchors_[static_cast<std::size_t>(i)] = button;
    }
    // Ids run row by row: 5 is column 2, row 1. idClicked comes from the user's clicks only, so
    // the setChecked in SetAnchor does not lead back here.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { SetAnchor({id % 3, id / 3}); });
    fields->addRow(QStringLiteral("Kotva:"), anchors);
    wall_ = new QCheckBox(QString::fromUtf8("posunout zeď"), this);
    wall_->setObjectName(QStringLiteral("PosunoutZed"));
    fields->addRow(QString(), wall_);

    outline_ = new Outline(*this);
    auto* body = new QHBoxLayout;
    body->addLayout(fields);
    body->addWidget(outline_, 0, Qt::AlignTop);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Storno"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    for (QSpinBox* field : {width_, height_}) {
        connect(field, &QSpinBox::valueChanged, outline_, qOverload<>(&QWidget::update));
    }
    // Comes last, because SetAnchor uses the arrows and the outline, which are null until made
    // above.
    SetAnchor({0, 0});
}

// Row and column must each be 0 to 2, as they index anchors_ unchecked.
void ResizeDialog::SetAnchor(Anchor anchor) {
    anchor_ = anchor;
    anchors_[static_cast<std::size_t>(anchor.row * 3 + anchor.column)]->setChecked(true);
    outline_->update();
}

MapArea ResizeDialog::Size() const {
    return {width_->value(), height_->value()};
}

bool ResizeDialog::MoveWall() const {
    return wall_->isChecked();
}

} // namespace kv
