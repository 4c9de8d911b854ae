#pragma once
// 下载全部, the second item of the list's context menu: every row of the list as it is when the
// item is chosen, each by the road of a left click on it (the category checked at that moment),
// on the batch engine's threads with connections of their own, at most kJobs materials at once,
// each road tried again as tuxia-get's default retries say. The pictures are saved by the rule of
// 下载 into one folder on the desktop named "<keyword> <category>" after the search or page jump
// that filled the list (SafeFileName of the keyword; the category alone when there was no
// keyword). No search and no listing request is sent, no control is touched off the GUI thread,
// and the batch holds its own copy of the rows, so the window's handlers run as ever beside it.
// While a batch runs the item reads 停止下载 and stops it; closing the window stops it too. A
// stop abandons the requests in flight, every picture already written stays, and nothing is left
// half written. A write that fails as every later one would (no permission, a full disk) stops the
// batch alike, and the system's reason for it opens the report.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "window/controls.h"

class QAction;

namespace tuxia {

class MainWindow;

// What filled the list: the keyword of the search whose token the rows came by (GBK) and the
// category the handler read as checked.
struct ListingOrigin {
  std::string keyword;
  RadioButton category = RadioButton::Element;
};

// Runs the handlers that fill the list, noting what they filled it with.
class ListingNotes {
 public:
  // Runs `handler` (the search or the page jump) on `window`. The keyword is the one the handler
  // read from 编辑框1, or that of the last search when it read none; the category the first one
  // it read as checked.
  void Fill(WindowControls& window, const std::function<void(WindowControls&)>& handler);
  [[nodiscard]] const ListingOrigin& Origin() const { return origin_; }

 private:
  std::string searchKeyword_;
  ListingOrigin origin_;
};

// The folder's name for a listing of `origin`, UTF-8: "<keyword> <category>" or "<category>".
[[nodiscard]] std::string BatchFolderName(const ListingOrigin& origin);

class BatchDownload : public QObject {
  Q_OBJECT

 public:
  static constexpr int kJobs = 4;
  static constexpr int kRetries = 2;

  // Adds the item, after a separator, to the window's 菜单; lives as the window's child.
  BatchDownload(MainWindow& window, std::shared_ptr<const ListingNotes> notes);
  // Stops a batch that still runs and waits for its threads.
  ~BatchDownload() override;
  BatchDownload(const BatchDownload&) = delete;
  BatchDownload& operator=(const BatchDownload&) = delete;

  [[nodiscard]] bool Running() const { return run_ != nullptr; }

  // What became of one material, as its worker reports it.
  struct Done {
    std::string number;  // the row's 序, GBK
    enum class Kind { kSaved, kExists, kCopied, kFailed, kStopped } kind = Kind::kFailed;
    std::string failure;      // the engine's reason
    int writeError = 0;       // the errno of a failed write
    bool stopsBatch = false;  // a failure that every later write would meet too
    std::string unrecorded;   // why the library could not record the picture, said once
  };

 signals:
  // A batch has ended, by itself or stopped; its report is on the status strip.
  void Ended();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class QueuedSink;
  struct Run;

  void OnChosen();
  void Start();
  void Stop();
  void OnMaterialDone(const Done& done);
  void End();
  void ShowItem();
  void ShowProgress();

  MainWindow& window_;
  std::shared_ptr<const ListingNotes> notes_;
  QAction* item_ = nullptr;
  std::unique_ptr<Run> run_;
};

}  // namespace tuxia
