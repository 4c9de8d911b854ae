#pragma once
// The window's controls held in memory, so that tuxia-get runs the window's own handlers: the
// rows of the list, the two edit boxes, the checked category and the picture's bytes.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "window/controls.h"

namespace tuxia::batch {

class MemoryWindow : public WindowControls {
 public:
  using Row = std::array<std::string, 4>;

  explicit MemoryWindow(RadioButton checked) : checked_(checked) {}

  void DeleteAllRows() override { rows_.clear(); }
  int AppendRow() override;
  void SetCellText(int row, int column, std::string_view text) override;
  [[nodiscard]] std::string CellText(int row, int column) const override;
  [[nodiscard]] int SelectedRow() const override { return selected_; }
  [[nodiscard]] std::string EditText(EditBox box) const override;
  [[nodiscard]] int IsChecked(RadioButton button) const override {
    return button == checked_ ? 1 : 0;
  }
  [[nodiscard]] Bytes PictureBytes() const override { return picture_; }
  void SetPictureBytes(const Bytes& bytes) override { picture_ = bytes; }
  void MovePictureBytes(Bytes&& bytes) override { picture_ = std::move(bytes); }
  // The picture's bytes, leaving the box empty, so that a large picture is never held twice.
  [[nodiscard]] Bytes TakePictureBytes() { return std::exchange(picture_, {}); }

  void SetEditText(EditBox box, std::string text);
  // One row, selected, as a user's click leaves it.
  void HoldSelectedRow(const Row& row);
  [[nodiscard]] const std::vector<Row>& Rows() const { return rows_; }

 private:
  [[nodiscard]] bool HasCell(int row, int column) const;

  RadioButton checked_;
  std::vector<Row> rows_;
  int selected_ = -1;
  std::string keyword_;
  std::string pageNumber_;
  Bytes picture_;
};

}  // namespace tuxia::batch
