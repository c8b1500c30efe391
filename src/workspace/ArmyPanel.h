// The map window's list of armies: every army on the map with its species,
// count and cell (column and row from 1, and as the status bar names it),
// sortable, with a filter box. A double click shows the army's cell; "Použít"
// puts its species and count into the main window's painting fields.
#pragma once

#include "model/MapModel.h"

#include <QDockWidget>
#include <QTimer>
#include <functional>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace kv {

class ArmyPanel : public QDockWidget {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { Species, Count, ColumnNo, RowNo, CellName, Columns };

    // `shown` runs on a double click with the army's cell; `use` on "Použít"
    // with its species and count.
    ArmyPanel(std::function<void(CellPos)> shown,
              std::function<void(const QString&, const QString&)> use, QWidget* parent);

    // The map changed; the list follows when it is next shown (at once when
    // it is shown now). `columns` x `rows` is the map's part of the grid.
    void MapChanged(int columns, int rows);
    // Lists the armies again now.
    void Refresh();

    QLineEdit* Filter() const { return filter_; }
    QTableView* Table() const { return table_; }
    QPushButton* UseButton() const { return use_; }
    // The cell of the table's row `row` (as sorted and filtered).
    CellPos CellOfRow(int row) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UseSelected();
    int SelectedRow() const;

    std::function<void(CellPos)> shown_;
    std::function<void(const QString&, const QString&)> useArmy_;
    QStandardItemModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* use_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
    bool stale_ = true;
    QTimer refresh_;
};

} // namespace kv
