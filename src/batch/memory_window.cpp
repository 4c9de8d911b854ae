/*
 * Implements the in-memory controls. Rows are fixed arrays of four cells, reads and writes outside
 * them are ignored, and the edit boxes are plain strings.
 */
#include "batch/memory_window.h"

namespace tuxia::batch {

int MemoryWindow::AppendRow() {
  rows_.emplace_back();
  return static_cast<int>(rows_.size()) - 1;
}

bool MemoryWindow::HasCell(int row, int column) const {
  // Row() is a default-constructed array here, so its size is the fixed column count of four.
  return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 &&
         column < static_cast<int>(Row().size());
}

void MemoryWindow::SetCellText(int row, int column, std::string_view text) {
  if (HasCell(row, column)) rows_[row][column] = std::string(text);
}

std::string MemoryWindow::CellText(int row, int column) const {
  return HasCell(row, column) ? rows_[row][column] : std::string();
}

std::string MemoryWindow::EditText(EditBox box) const {
  // Any box other than Keyword reads the page number.
  return box == EditBox::Keyword ? keyword_ : pageNumber_;
}

void MemoryWindow::SetEditText(EditBox box, std::string text) {
  (box == EditBox::Keyword ? keyword_ : pageNumber_) = std::move(text);
}

void MemoryWindow::HoldSelectedRow(const Row& row) {
  rows_.assign(1, row);
  selected_ = 0;
}

}  // namespace tuxia::batch
