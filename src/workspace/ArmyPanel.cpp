/*
 * Shows the map's armies as table rows that can be filtered and sorted. Rows are built from
 * MapGrid into model_, pass through the proxy sorted_, and appear in table_, so row numbers taken
 * from the table are proxy rows and are read back through sorted_. A map change just records the
 * size and marks the list stale; the rebuild follows from the timer while the panel is visible, or
 * from the next show event. A double click and the button hand their results to the two callbacks
 * given at construction.
 */
#include "workspace/ArmyPanel.h"

#include "StatusTexts.h"
#include "platform/Cp1250.h"
#include "workspace/ArmyMarks.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

ArmyPanel::ArmyPanel(std::function<void(CellPos)> shown,
                     std::function<void(const QString&, const QString&)> use, QWidget* parent)
    : QDockWidget(QString::fromUtf8("Armády"), parent), shown_(std::move(shown)),
      useArmy_(std::move(use)) {
    // QMainWindow::saveState and restoreState identify a dock by its object name, so changing it
    // loses a saved position.
    setObjectName(QStringLiteral("Armady"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    filter_ = new QLineEdit(body);
    filter_->setObjectName(QStringLiteral("ArmadyFiltr"));
    filter_->setPlaceholderText(QStringLiteral("Filtr"));
    filter_->setClearButtonEnabled(true);
    model_ = new QStandardItemModel(0, Columns, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Druh"), QString::fromUtf8("Počet"),
                                       QStringLiteral("Sloupec"), QString::fromUtf8("Řádek"),
                                       QStringLiteral("Pole")});
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    // Key column -1 makes the filter look at all columns, so a typed number matches counts and
    // coordinates as well as names.
    sorted_->setFilterKeyColumn(-1);
    sorted_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    table_ = new QTableView(body);
    table_->setObjectName(QStringLiteral("ArmadyTabulka"));
    table_->setModel(sorted_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(RowNo, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (const auto& [column, width] :
         {std::pair{Species, 12}, {Count, 7}, {ColumnNo, 8}, {RowNo, 7}}) {
        table_->setColumnWidth(column, width * digit);
    }
    // The four set widths add up to 34 digits, which leaves about 10 of the 44, less margins and
    // frame, for the stretched last column.
    body->setMinimumWidth(44 * digit); // the columns side by side
    use_ = new QPushButton(QString::fromUtf8("Použít"), body);
    use_->setObjectName(QStringLiteral("ArmadyPouzit"));
    use_->setEnabled(false);
    layout->addWidget(filter_);
    layout->addWidget(table_);
    layout->addWidget(use_);
    setWidget(body);

    connect(filter_, &QLineEdit::textChanged, sorted_,
            &QSortFilterProxyModel::setFilterFixedString);
    // The clicked index belongs to the proxy, the table's model, so its row can go to CellOfRow
    // without mapping.
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { shown_(CellOfRow(index.row())); });
    // The selection model comes with setModel, so this connection has to follow it; setting
    // another model later would leave it on the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { use_->setEnabled(SelectedRow() >= 0); });
    connect(use_, &QPushButton::clicked, this, [this] { UseSelected(); });
    refresh_.setSingleShot(true);
    refresh_.setInterval(150);
    // Both conditions can have changed during the 150 ms: a show event may have refreshed already,
    // or the panel may be hidden, in which case stale_ stays set for showEvent.
    connect(&refresh_, &QTimer::timeout, this, [this] {
        if (stale_ && isVisible()) {
            Refresh();
        }
    });
}

// A running timer is not restarted, so steady changes still refresh about every 150 ms instead of
// putting the refresh off until they stop.
void ArmyPanel::MapChanged(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    stale_ = true;
    // At most a few times a second while a stroke goes on: a map full of
    // armies takes a moment to list.
    if (isVisible() && !refresh_.isActive()) {
        refresh_.start();
    }
}

void ArmyPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (stale_) {
        Refresh();
    }
}

void ArmyPanel::Refresh() {
    stale_ = false;
    // The selected army stays selected while it is listed.
    const int selected = SelectedRow();
    // Cells count from 1, so x = 0 can stand for no selection. The cell is kept rather than the
    // row, because the rebuild and sorting can move an army to another row.
    const CellPos keep = selected >= 0 ? CellOfRow(selected) : CellPos{0, 0};
    table_->setUpdatesEnabled(false);
    model_->removeRows(0, model_->rowCount());
    QList<QList<QStandardItem*>> rows;
    for (int y = 1; y <= std::min(rows_, GridMax); ++y) {
        for (int x = 1; x <= std::min(columns_, GridMax); ++x) {
            const MapCell& cell = MapGrid[x][y];
            if (!HasArmy(cell)) {
                continue;
            }
            // Stores an int rather than text, so the proxy sorts by value: 9 comes before 10,
            // where text would put "10" first.
            auto number = [](int n) {
                auto* item = new QStandardItem;
                item->setData(n, Qt::DisplayRole);
                return item;
            };
            rows.push_back({new QStandardItem(FromCp1250(cell.unitName.view())),
                            number(cell.unitCount), number(x), number(y),
                            new QStandardItem(FromCp1250(StatusPositionText(x - 1, y - 1)))});
        }
    }
    const bool sorting = table_->isSortingEnabled();
    table_->setSortingEnabled(false);
    // The model takes ownership of the items with appendRow.
    for (auto& row : rows) {
        model_->appendRow(row);
    }
    // Switching sorting on again sorts at once by the header's current column and order, before
    // the selected army is searched for.
    table_->setSortingEnabled(sorting);
    // If the army is gone or the filter hides it, no row matches and nothing is selected.
    if (keep.x != 0) {
        for (int r = 0; r < sorted_->rowCount(); ++r) {
            const CellPos c = CellOfRow(r);
            if (c.x == keep.x && c.y == keep.y) {
                table_->selectRow(r);
                break;
            }
        }
    }
    table_->setUpdatesEnabled(true);
    use_->setEnabled(SelectedRow() >= 0);
}

// Reads the coordinates from the row's own number columns, so the answer holds under any sorting
// or filter. A row outside the table gives {0, 0}.
CellPos ArmyPanel::CellOfRow(int row) const {
    return {sorted_->index(row, ColumnNo).data().toInt(),
            sorted_->index(row, RowNo).data().toInt()};
}

// Returns a proxy row, or -1 without a selection; single selection mode means there is at most
// one.
int ArmyPanel::SelectedRow() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void ArmyPanel::UseSelected() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    useArmy_(sorted_->index(row, Species).data().toString(),
             sorted_->index(row, Count).data().toString());
}

} // namespace kv
