#pragma once
// MainWindow: the program's one window, its controls, the wiring of their events and the
// control operations through which the handlers reach them.
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/transfer_progress.h"
#include "window/controls.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tuxia {

class MainWindow;
class PictureBox;
class ReportList;
class StatusLine;

// What each event runs; an empty function runs nothing. The handlers of 按钮1, 按钮2, the list's
// left click and 下载 run under the busy cursor.
struct WindowHandlers {
  using Handler = std::function<void(MainWindow&)>;
  Handler created{};           // the window and its controls exist
  Handler searchClicked{};     // 按钮1 clicked
  Handler pageJumpClicked{};   // 按钮2 clicked
  Handler listClicked{};       // left click in 超级列表框1, on a row or beside them
  Handler listRightClicked{};  // right click in 超级列表框1
  Handler listMenuKey{};       // the menu key or Shift+F10 in 超级列表框1
  Handler downloadChosen{};    // 下载 chosen
  Handler siteLabelPressed{};  // left button pressed on 标签1
};

class MainWindow : public QWidget, public WindowControls {
  Q_OBJECT

 public:
  // Outer size, frame included, and the place of the frame's top-left corner. A frame too tall
  // to leave the status line one line below the controls makes the window taller by what the
  // line misses.
  static constexpr QSize kOuterSize{656, 554};
  static constexpr QPoint kPlace{50, 50};

  // Builds the window and its controls, then runs the `created` handler. `siteAddress` is the
  // site's root address: the caption begins with it and the site label opens it.
  // While it lives, the transfers of the GUI thread keep it drawn and its status line counting.
  MainWindow(std::string siteAddress, WindowHandlers handlers, QWidget* parent = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void DeleteAllRows() override;
  int AppendRow() override;
  void SetCellText(int row, int column, std::string_view text) override;
  [[nodiscard]] std::string CellText(int row, int column) const override;
  [[nodiscard]] int SelectedRow() const override;
  [[nodiscard]] std::string EditText(EditBox box) const override;
  [[nodiscard]] int IsChecked(RadioButton button) const override;
  [[nodiscard]] Bytes PictureBytes() const override;
  void SetPictureBytes(const Bytes& bytes) override;
  void ShowWaiting(std::string_view what) override;
  void ShowStatus(std::string_view text) override;
  [[nodiscard]] bool HasStatusLine() const override { return true; }

  // Pops up the items of `menu` (shown or hidden) at the cursor + (3, 3), or at `at` (global)
  // when given, and returns when one is chosen, which runs its handler, or the popup is dismissed.
  void PopupMenu(const QMenu& menu, std::optional<QPoint> at = std::nullopt);

  // For what sits beside the specified controls (下载全部): the rows of 超级列表框1, the hidden
  // menu 菜单 whose items the list's context menu shows, and the status strip.
  [[nodiscard]] int RowCount() const;
  [[nodiscard]] QMenu& Menu() const { return *menu_; }
  [[nodiscard]] StatusLine& Strip() const { return *status_; }
  // What the last ShowStatus said.
  [[nodiscard]] const QString& LastStatus() const { return lastStatus_; }
  // The row the shown picture was fetched for, -1 when none of this list.
  [[nodiscard]] int PictureRow() const { return pictureRow_; }
  // The library's mark on a row: an icon in the number column whose tooltip is the saved
  // file's path; the empty path takes it away. The cells' texts stay as they are.
  void SetRowMark(int row, const QString& path);
  // The path a row's mark shows, empty when it has none.
  [[nodiscard]] QString RowMark(int row) const;

  // The list's context menu: the items of 菜单, whether or not a row was hit.
  void OnListRightClicked();
  // The same menu for the keyboard, below the list's current row (or at the list's top left).
  void OnListMenuKey();
  // Opens the site's root address in the default browser.
  void OnSiteLabelPressed();

 signals:
  // Rows were appended or all deleted.
  void RowsChanged();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void WireEvents();
  void Run(const WindowHandlers::Handler& handler);
  void RunBusy(const WindowHandlers::Handler& handler);
  void FitOuterSize();
  void FitStatusLine();
  void RedrawInNewFrame();
  // Paints, timers and the waiting time on the status line; user input waits.
  void OnTransferProgress(platform::TransferProgress progress);
  [[nodiscard]] QString WaitingText(platform::TransferProgress progress) const;
  // Says which row the picture (and so 下载) belongs to when another row is highlighted.
  void NoteWhosePicture();
  // The picture box's accessible description: whose picture it shows and its size, or none.
  void DescribePicture();
  [[nodiscard]] QRadioButton* Radio(RadioButton button) const;

  const std::string siteAddress_;
  WindowHandlers handlers_;
  ReportList* list_ = nullptr;
  PictureBox* picture_ = nullptr;
  QRadioButton* wordArt_ = nullptr;
  QRadioButton* element_ = nullptr;
  QRadioButton* background_ = nullptr;
  QButtonGroup* category_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QLineEdit* pageNumber_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* pageJump_ = nullptr;
  QLabel* siteLabel_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* download_ = nullptr;
  StatusLine* status_ = nullptr;

  QMargins drawnFrame_;  // the frame the controls were last drawn in
  QString waitingFor_;   // empty when no request waits
  QElapsedTimer waiting_;
  QString lastStatus_;
  int pictureRow_ = -1;  // the row the shown picture was fetched for, -1 when none of this list
  std::function<void(platform::TransferProgress)> previousProgressHook_;
};

// Where the top-left corner of a window's frame of `outer` goes on a screen whose free area (the
// screen less its panels) is `available`: at `place`, but never above or left of the area, and at
// the area's edge on an axis where the frame is longer than the area, so that the title bar stays
// on the screen and as much of the window shows as fits.
[[nodiscard]] QPoint PlaceWithin(QPoint place, QSize outer, QRect available);

// The client size that gives a window the outer size `outer` inside a frame of `frame`, or, where
// that is less tall than `minimumHeight`, the same width and `minimumHeight`.
[[nodiscard]] QSize ClientSizeWithin(QSize outer, QMargins frame, int minimumHeight = 0);

}  // namespace tuxia
