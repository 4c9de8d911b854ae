/*
 * Gives assistive tools a view of the main window, status line, picture box and report list, with
 * the list shown as a table of its shown columns. A factory, installed once, picks an interface by
 * the widget's exact class name. The table numbers its children as a header row first, then each
 * model row, each row in the visual order of the shown columns. It caches one registered cell
 * interface per (row, logical column) and drops them all when rows or columns change. Cells hold
 * only a guarded pointer to the view and read it on every call, so they report themselves invalid
 * once the view is gone or their column is hidden. AccessibleCellNumber gives the same numbering,
 * so a model index can be matched to its accessible child.
 */
#include "app/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <QWindow>
#include <utility>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/report_list.h"
#include "app/status_line.h"

namespace tuxia {
namespace {

// The logical numbers of the columns the view shows, left to right.
QList<int> ShownColumns(const QTableView& view) {
  // The header maps visual positions to logical columns, so walking the visual positions follows
  // the on-screen order even after columns are dragged.
  const QHeaderView& header = *view.horizontalHeader();
  QList<int> columns;
  for (int visual = 0; visual < header.count(); ++visual) {
    const int logical = header.logicalIndex(visual);
    // Example: logical columns 0, 1, 2, with 2 dragged to the front and 1 hidden, give {2, 0}.
    if (!header.isSectionHidden(logical)) columns.push_back(logical);
  }
  return columns;
}

// A cell of a shown column, or, on row -1, the column's header. It reads the view as it is now;
// the table drops it once rows come or go.
class ListCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // The column is a logical model column, not a position among the shown ones.
  ListCell(QTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}

  [[nodiscard]] int Row() const { return row_; }
  [[nodiscard]] int Column() const { return column_; }

  [[nodiscard]] bool isValid() const override {
    // The QPointer turns null when the view is destroyed. Row -1 always passes the row test, so a
    // header stays valid for as long as its column is shown.
    return view_ && row_ < view_->model()->rowCount() && ShownColumns(*view_).contains(column_);
  }
  [[nodiscard]] QObject* object() const override { return nullptr; }
  [[nodiscard]] QWindow* window() const override {
    return view_ ? view_->window()->windowHandle() : nullptr;
  }
  [[nodiscard]] QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
  }
  [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
  [[nodiscard]] int childCount() const override { return 0; }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  [[nodiscard]] QAccessible::Role role() const override {
    return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
  }

  [[nodiscard]] QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (row_ < 0) {
      // A header gives only a name, taken from the model's horizontal header data.
      return kind == QAccessible::Name
                 ? view_->model()->headerData(column_, Qt::Horizontal).toString()
                 : QString();
    }
    // The description is the cell's tooltip: the saved file of a marked row.
    const int role = kind == QAccessible::Name          ? Qt::DisplayRole
                     : kind == QAccessible::Description ? Qt::ToolTipRole
                                                        : -1;
    // Kinds other than Name and Description give an empty text.
    return role < 0 ? QString() : Index().data(role).toString();
  }

  [[nodiscard]] QRect rect() const override {
    if (!isValid()) return {};
    if (row_ < 0) {
      const QHeaderView* header = view_->horizontalHeader();
      // Section positions are in header-viewport coordinates; mapping them to global gives the
      // screen rectangle that accessibility clients expect.
      const QPoint left(header->sectionViewportPosition(column_), 0);
      return {header->viewport()->mapToGlobal(left),
              QSize(header->sectionSize(column_), header->height())};
    }
    // visualRect is in viewport coordinates, so it is shifted by the viewport's global origin.
    return view_->visualRect(Index()).translated(view_->viewport()->mapToGlobal(QPoint()));
  }

  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state;
    // A header, or a cell that is no longer valid, reports an empty state: it is neither
    // selectable nor focusable.
    if (!isValid() || row_ < 0) return state;
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = view_->hasFocus() && view_->currentIndex() == Index();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Header cells offer no table-cell interface, so clients treat them only as column headers.
    return type == QAccessible::TableCellInterface && row_ >= 0
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  [[nodiscard]] bool isSelected() const override {
    return isValid() && view_->selectionModel()->isSelected(Index());
  }
  [[nodiscard]] QList<QAccessibleInterface*> columnHeaderCells() const override;
  [[nodiscard]] QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  [[nodiscard]] int columnIndex() const override {
    // Gives the position among the shown columns, or -1 when the column is hidden.
    return view_ ? static_cast<int>(ShownColumns(*view_).indexOf(column_)) : -1;
  }
  [[nodiscard]] int rowIndex() const override { return row_; }
  [[nodiscard]] int columnExtent() const override { return 1; }
  [[nodiscard]] int rowExtent() const override { return 1; }
  [[nodiscard]] QAccessibleInterface* table() const override { return parent(); }

 private:
  // Needs a live view; every caller checks isValid first.
  [[nodiscard]] QModelIndex Index() const { return view_->model()->index(row_, column_); }

  QPointer<QTableView> view_;
  const int row_;
  const int column_;
};

// 超级列表框1 as a table of its shown columns; its children are the column headers, then the
// cells row by row, each kept for as long as the rows stay as they are.
class ListTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ListTable(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
  ~ListTable() override { Drop(); }
  ListTable(const ListTable&) = delete;
  ListTable& operator=(const ListTable&) = delete;

  // The interface of a shown column's cell (row -1: its header), made once and kept.
  [[nodiscard]] QAccessibleInterface* Cell(int row, int column) const {
    const std::pair key{row, column};
    // A kept id is turned back into its interface, so a client asking twice gets the same object.
    if (const auto kept = cells_.constFind(key); kept != cells_.cend()) {
      return QAccessible::accessibleInterface(*kept);
    }
    const QAccessible::Id id =
        QAccessible::registerAccessibleInterface(new ListCell(View(), row, column));
    cells_.insert(key, id);
    return QAccessible::accessibleInterface(id);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  [[nodiscard]] int childCount() const override {
    // Counts one header row plus each model row, times the shown columns. Example: 3 shown columns
    // and 5 rows give 18 children.
    return static_cast<int>(ShownColumns(*View()).size()) * (rowCount() + 1);
  }
  [[nodiscard]] QAccessibleInterface* child(int number) const override {
    const QList<int> columns = ShownColumns(*View());
    if (number < 0 || number >= childCount()) return nullptr;
    const auto width = static_cast<int>(columns.size());
    // Example: with width 3, number 4 gives row 4/3-1 = 0 and column columns[1]; numbers 0 to 2
    // are the headers.
    return Cell(number / width - 1, columns[number % width]);
  }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const ListCell*>(child);
    if (!cell) return -1;
    const QList<int> columns = ShownColumns(*View());
    const auto column = static_cast<int>(columns.indexOf(cell->Column()));
    // Inverts child(): a cell whose column is no longer shown gives -1.
    return column < 0 ? -1 : (cell->Row() + 1) * static_cast<int>(columns.size()) + column;
  }
  [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
    const QTableView* view = View();
    const QPoint global(x, y);
    const QHeaderView* header = view->horizontalHeader();
    const QPoint onHeader = header->viewport()->mapFromGlobal(global);
    // The header is tried first, so a point over it yields a header cell rather than a body cell.
    if (header->isVisible() && header->viewport()->rect().contains(onHeader)) {
      const int column = header->logicalIndexAt(onHeader);
      return column < 0 || header->isSectionHidden(column) ? nullptr : Cell(-1, column);
    }
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(global));
    // indexAt gives an invalid index for a point outside every cell.
    return index.isValid() && !view->isColumnHidden(index.column())
               ? Cell(index.row(), index.column())
               : nullptr;
  }

  [[nodiscard]] QAccessibleInterface* caption() const override { return nullptr; }
  [[nodiscard]] QAccessibleInterface* summary() const override { return nullptr; }
  [[nodiscard]] QAccessibleInterface* cellAt(int row, int column) const override {
    const QList<int> columns = ShownColumns(*View());
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns.size()) return nullptr;
    return Cell(row, columns[column]);
  }
  [[nodiscard]] int selectedCellCount() const override {
    return static_cast<int>(selectedCells().size());
  }
  [[nodiscard]] QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    // selectedIndexes lists each selected cell; cells in hidden columns are skipped, so the count
    // covers only what is shown.
    for (const QModelIndex& index : View()->selectionModel()->selectedIndexes()) {
      if (!View()->isColumnHidden(index.column()))
        cells.push_back(Cell(index.row(), index.column()));
    }
    return cells;
  }
  [[nodiscard]] QString columnDescription(int column) const override {
    const QList<int> columns = ShownColumns(*View());
    return column < 0 || column >= columns.size()
               ? QString()
               : View()->model()->headerData(columns[column], Qt::Horizontal).toString();
  }
  [[nodiscard]] QString rowDescription(int) const override { return {}; }
  [[nodiscard]] int selectedColumnCount() const override { return 0; }
  [[nodiscard]] int selectedRowCount() const override {
    return static_cast<int>(selectedRows().size());
  }
  [[nodiscard]] int columnCount() const override {
    return static_cast<int>(ShownColumns(*View()).size());
  }
  [[nodiscard]] int rowCount() const override { return View()->model()->rowCount(); }
  [[nodiscard]] QList<int> selectedColumns() const override { return {}; }
  [[nodiscard]] QList<int> selectedRows() const override {
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
      if (isRowSelected(row)) rows.push_back(row);
    }
    return rows;
  }
  [[nodiscard]] bool isColumnSelected(int) const override { return false; }
  [[nodiscard]] bool isRowSelected(int row) const override {
    return View()->selectionModel()->isRowSelected(row);
  }
  // Selecting a row is what the arrow keys do: it starts nothing.
  bool selectRow(int row) override {
    if (row < 0 || row >= rowCount()) return false;
    View()->selectRow(row);
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override {
    if (row < 0 || row >= rowCount()) return false;
    // The index of column 0, together with the Rows flag, deselects the whole row.
    View()->selectionModel()->select(View()->model()->index(row, 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
  }
  bool unselectColumn(int) override { return false; }

  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    // A DataChanged event leaves every cell in place, so the cache stays. Inserts, removals and
    // resets shift positions, so every kept cell is deleted and made again on demand.
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) Drop();
  }

 private:
  [[nodiscard]] QTableView* View() const { return static_cast<QTableView*>(widget()); }

  void Drop() {
    // Deleting the id destroys its ListCell.
    for (const QAccessible::Id id : std::as_const(cells_))
      QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
  }

  // Mutable because the const Cell() fills it lazily.
  mutable QHash<std::pair<int, int>, QAccessible::Id> cells_;
};

QList<QAccessibleInterface*> ListCell::columnHeaderCells() const {
  // The parent is the interface Qt made for the view. It is a ListTable only when the factory
  // built it, so any other parent yields no header.
  auto* table = dynamic_cast<ListTable*>(parent());
  if (!table) return {};
  return {table->Cell(-1, column_)};
}

QAccessibleInterface* Interface(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // Only the exact class name matches, so a subclass that has its own meta-object falls through to
  // nullptr.
  const auto is = [&className](const QMetaObject& type) {
    return className == QLatin1StringView(type.className());
  };
  if (is(MainWindow::staticMetaObject)) return new QAccessibleWidget(widget, QAccessible::Window);
  if (is(StatusLine::staticMetaObject)) {
    return new QAccessibleWidget(widget, QAccessible::StatusBar);
  }
  if (is(PictureBox::staticMetaObject)) return new QAccessibleWidget(widget, QAccessible::Graphic);
  if (is(ReportList::staticMetaObject)) return new ListTable(static_cast<QTableView*>(widget));
  // Returning nullptr lets Qt fall back to its own interface for every other widget.
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // The static initializer runs once, even across threads, so the factory is never installed
  // twice.
  static const bool installed = [] {
    QAccessible::installFactory(Interface);
    return true;
  }();
  static_cast<void>(installed);
}

int AccessibleCellNumber(const QTableView& view, const QModelIndex& index) {
  const QList<int> columns = ShownColumns(view);
  const auto column = static_cast<int>(columns.indexOf(index.column()));
  // Gives -1 for an invalid index or a hidden column. Example: with 2 shown columns {2, 0}, row 3
  // in column 0 is (3+1)*2+1 = 9.
  if (!index.isValid() || column < 0) return -1;
  return (index.row() + 1) * static_cast<int>(columns.size()) + column;
}

}  // namespace tuxia
