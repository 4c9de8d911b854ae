#pragma once
// What assistive technology (a screen reader, through AT-SPI) learns of the window beyond what Qt
// tells of its widgets: the window is a frame, the status line a status bar, the picture box a
// picture, and 超级列表框1 a table of the columns it shows. The table's children are the headers
// of those columns, then their cells row by row; the hidden address columns are not among them.
#include <QModelIndex>

class QTableView;

namespace tuxia {

// Lets Qt ask for the interfaces of the window's own controls. Once per process, before any of
// them is asked for; later calls do nothing.
void InstallAccessibility();

// The number of `index`'s cell among the children of its view's table; -1 for an index of a
// hidden column or none.
[[nodiscard]] int AccessibleCellNumber(const QTableView& view, const QModelIndex& index);

}  // namespace tuxia
