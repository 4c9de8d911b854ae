#pragma once
// 超级列表框1: a report view whose click notifications behave like a list view's. A left or
// right click in the list, on a row or beside the rows, is reported once when the button is
// released, after the view has moved the selection (a press beside the rows clears it). A double
// click is reported as its first click only; keyboard moves are not reported. Two keys are roads
// to what the mouse does: Enter (or Return) on the current row selects it and is reported as a left
// click, and the menu key or Shift+F10 asks for the menu. Tab leaves the list for the next control.
// While it has the focus, a ring in the palette's highlight colour lies along its edge, empty or
// filled.
#include <QAccessible>
#include <QTableWidget>

namespace tuxia {

class ReportList : public QTableWidget {
  Q_OBJECT

 public:
  explicit ReportList(QWidget* parent = nullptr);

 signals:
  void LeftClicked();
  void RightClicked();
  void MenuKeyPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Tell assistive technology of the current cell and the selection by the numbers of the list's
  // accessible table, which has only the shown columns.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void Tell(QAccessible::Event kind, const QModelIndex& index);

  QWidget* focusRing_ = nullptr;
  Qt::MouseButton pressed_ = Qt::NoButton;  // the button whose release is a click
  bool menuKeyDown_ = false;                // its press asked for the menu already
};

}  // namespace tuxia
