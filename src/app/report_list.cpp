#include "app/report_list.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <utility>

#include "app/accessibility.h"

namespace tuxia {

using namespace Qt::StringLiterals;

namespace {

// The focus ring: two pixels wide over the list's frame and the edge of what it frames, above the
// header and the rows, letting the mouse through to them.
class FocusRing : public QWidget {
 public:
  explicit FocusRing(QWidget* list) : QWidget(list) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

  static constexpr int kWidth = 2;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setClipRegion(
        QRegion(rect()).subtracted(rect().adjusted(kWidth, kWidth, -kWidth, -kWidth)));
    painter.fillRect(rect(), parentWidget()->palette().color(QPalette::Highlight));
  }
};

}  // namespace

ReportList::ReportList(QWidget* parent) : QTableWidget(0, 4, parent) {
  setHorizontalHeaderLabels({u"序"_s, u"标题"_s, u"URL1"_s, u"URL2"_s});
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  setColumnWidth(0, 50);
  setColumnWidth(1, 200);
  setColumnHidden(2, true);
  setColumnHidden(3, true);
  setShowGrid(true);
  setWordWrap(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  focusRing_ = new FocusRing(this);
}

void ReportList::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  pressed_ = event->button();
}

void ReportList::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  const Qt::MouseButton button = std::exchange(pressed_, Qt::NoButton);
  if (button != event->button()) return;
  if (button == Qt::LeftButton) emit LeftClicked();
  if (button == Qt::RightButton) emit RightClicked();
}

void ReportList::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class may treat the second press as a press of its own; either way the release
  // that follows ends a double click, which is not a further click.
  QTableWidget::mouseDoubleClickEvent(event);
  pressed_ = Qt::NoButton;
}

void ReportList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                     (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (enter) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
      // The row a click on it would leave selected, for the handler that reads the selection.
      selectRow(current.row());
      emit LeftClicked();
    }
    event->accept();
    return;
  }
  const bool menuKey = key == Qt::Key_Menu && !event->isAutoRepeat();
  if (menuKey || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    menuKeyDown_ = menuKey;
    event->accept();
    emit MenuKeyPressed();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void ReportList::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Menu && !event->isAutoRepeat()) menuKeyDown_ = false;
  QTableWidget::keyReleaseEvent(event);
}

void ReportList::focusInEvent(QFocusEvent* event) {
  QTableWidget::focusInEvent(event);
  focusRing_->setGeometry(rect());
  focusRing_->raise();
  focusRing_->show();
}

void ReportList::focusOutEvent(QFocusEvent* event) {
  QTableWidget::focusOutEvent(event);
  focusRing_->hide();
}

void ReportList::Tell(QAccessible::Event kind, const QModelIndex& index) {
  const int number = AccessibleCellNumber(*this, index);
  if (number < 0) return;
  QAccessibleEvent event(this, kind);
  event.setChild(number);
  QAccessible::updateAccessibility(&event);
}

// The table view's own notes number the cells of every column; the list's are passed over for
// these. A current cell is news only while the list has the focus.
void ReportList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (QAccessible::isActive() && hasFocus()) Tell(QAccessible::Focus, current);
  QAbstractItemView::currentChanged(current, previous);
}

void ReportList::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  if (QAccessible::isActive()) {
    Tell(QAccessible::SelectionAdd, selected.indexes().value(0));
    Tell(QAccessible::SelectionRemove, deselected.indexes().value(0));
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

// Some systems also turn the menu key into a context menu request of the keyboard: one menu for
// one press. The mouse's right button is reported once released instead.
void ReportList::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() != QContextMenuEvent::Keyboard) {
    QTableWidget::contextMenuEvent(event);
    return;
  }
  event->accept();
  if (!menuKeyDown_) emit MenuKeyPressed();
}

}  // namespace tuxia
