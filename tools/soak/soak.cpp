// tuxia-soak HOST N: N searches and N previews in one process against the demo site at HOST
// (host:port), as a user clicks them: a keyword and a category (元素 and 背景 in turn), 按钮1,
// then a row of the list.
// Prints each failure (a search without rows, a preview without a picture) and, after 10, 100
// and N rounds, the failures so far and the resident memory. Exits 1 when anything failed.
#include <QGuiApplication>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "browse/search.h"
#include "net/site.h"
#include "platform/shell/image_check.h"
#include "preview/preview.h"
#include "text/codepage.h"
#include "window/controls.h"

namespace {

using tuxia::EditBox;
using tuxia::RadioButton;

// The window as the handlers see it, in memory.
class SoakControls : public tuxia::WindowControls {
 public:
  void DeleteAllRows() override { rows_.clear(); }
  int AppendRow() override {
    rows_.emplace_back();
    return static_cast<int>(rows_.size()) - 1;
  }
  void SetCellText(int row, int column, std::string_view text) override {
    if (Has(row, column)) rows_[row][column] = std::string(text);
  }
  std::string CellText(int row, int column) const override {
    return Has(row, column) ? rows_[row][column] : std::string();
  }
  int SelectedRow() const override { return selected_; }
  std::string EditText(EditBox box) const override {
    return box == EditBox::Keyword ? keyword_ : std::string();
  }
  int IsChecked(RadioButton button) const override { return button == checked_ ? 1 : 0; }
  tuxia::Bytes PictureBytes() const override { return picture_; }
  void SetPictureBytes(const tuxia::Bytes& bytes) override { picture_ = bytes; }

  int RowCount() const { return static_cast<int>(rows_.size()); }
  void Select(int row) { selected_ = row; }
  void Search(std::string keyword, RadioButton category) {
    keyword_ = std::move(keyword);
    checked_ = category;
    picture_.clear();
  }

 private:
  bool Has(int row, int column) const {
    return row >= 0 && row < RowCount() && column >= 0 && column < 4;
  }

  std::vector<std::array<std::string, 4>> rows_;
  int selected_ = -1;
  std::string keyword_;
  RadioButton checked_ = RadioButton::Element;
  tuxia::Bytes picture_;
};

long ResidentKibibytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

struct Tally {
  int emptySearches = 0;
  int blankPreviews = 0;
  int brokenPreviews = 0;  // bytes that do not decode as a picture
  int Total() const { return emptySearches + blankPreviews + brokenPreviews; }
};

void Report(int round, const Tally& tally) {
  std::printf(
      "after %5d: %d searches without rows, %d blank previews, %d undecodable previews, "
      "resident %.1f MiB\n",
      round, tally.emptySearches, tally.blankPreviews, tally.brokenPreviews,
      ResidentKibibytes() / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 0;
  const std::string_view count = argc == 3 ? argv[2] : "";
  if (argc != 3 ||
      std::from_chars(count.data(), count.data() + count.size(), rounds).ec != std::errc() ||
      rounds < 1) {
    std::fprintf(stderr, "usage: tuxia-soak HOST:PORT N\n");
    return 2;
  }
  // The picture check decodes with Qt's image plugins; no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  tuxia::SetSiteHost(argv[1]);

  const std::array<std::string, 5> keywords = {tuxia::Gbk("海"), tuxia::Gbk("春节"),
                                               tuxia::Gbk("花"), "logo", tuxia::Gbk("中国风")};
  SoakControls controls;
  Tally tally;
  for (int round = 1; round <= rounds; ++round) {
    // 元素 and 背景 in turn: 艺术字 has no preview.
    const auto category = static_cast<RadioButton>(1 + round % 2);
    controls.Search(keywords[round % keywords.size()], category);
    tuxia::OnSearchClicked(controls);
    if (controls.RowCount() == 0) {
      ++tally.emptySearches;
      std::printf("round %d: the search found no rows\n", round);
    } else {
      const int row = (round * 7) % controls.RowCount();
      controls.Select(row);
      tuxia::OnListClicked(controls);
      const tuxia::Bytes picture = controls.PictureBytes();
      if (picture.empty()) {
        ++tally.blankPreviews;
        std::printf("round %d: row %d showed no picture\n", round, row);
      } else if (!tuxia::platform::DecodesAsImage(picture)) {
        ++tally.brokenPreviews;
        std::printf("round %d: row %d showed bytes that are no picture\n", round, row);
      }
    }
    if (round == 10 || round == 100 || round == rounds) Report(round, tally);
  }
  return tally.Total() == 0 ? 0 : 1;
}
