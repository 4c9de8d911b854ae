#include "app/batch_download.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "app/main_window.h"
#include "app/status_line.h"
#include "app/window_library.h"
#include "batch/downloader.h"
#include "batch/safe_name.h"
#include "browse/search.h"
#include "library/library.h"
#include "net/site.h"
#include "platform/shell/shell.h"
#include "platform/transfer_abandon.h"
#include "text/codepage.h"

namespace tuxia {

using namespace Qt::StringLiterals;

namespace {

// Passes every operation on to the window, noting the first keyword and the first checked
// category that the handler reads.
class ReadWitness : public WindowControls {
 public:
  explicit ReadWitness(WindowControls& window) : window_(window) {}

  void DeleteAllRows() override { window_.DeleteAllRows(); }
  int AppendRow() override { return window_.AppendRow(); }
  void SetCellText(int row, int column, std::string_view text) override {
    window_.SetCellText(row, column, text);
  }
  [[nodiscard]] std::string CellText(int row, int column) const override {
    return window_.CellText(row, column);
  }
  [[nodiscard]] int SelectedRow() const override { return window_.SelectedRow(); }
  [[nodiscard]] std::string EditText(EditBox box) const override {
    std::string text = window_.EditText(box);
    if (box == EditBox::Keyword && !keyword) keyword = text;
    return text;
  }
  [[nodiscard]] int IsChecked(RadioButton button) const override {
    const int checked = window_.IsChecked(button);
    if (checked == 1 && !category) category = button;
    return checked;
  }
  [[nodiscard]] Bytes PictureBytes() const override { return window_.PictureBytes(); }
  void SetPictureBytes(const Bytes& bytes) override { window_.SetPictureBytes(bytes); }
  void ShowWaiting(std::string_view what) override { window_.ShowWaiting(what); }
  void ShowStatus(std::string_view text) override { window_.ShowStatus(text); }
  [[nodiscard]] bool HasStatusLine() const override { return window_.HasStatusLine(); }

  mutable std::optional<std::string> keyword;
  mutable std::optional<RadioButton> category;

 private:
  WindowControls& window_;
};

RadioButton CheckedCategory(const WindowControls& window) {
  for (const RadioButton button :
       {RadioButton::Element, RadioButton::Background, RadioButton::WordArt}) {
    if (window.IsChecked(button) == 1) return button;
  }
  return RadioButton::Element;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Rows by their 序 as the list shows them: numbers by value, anything else after them by text.
bool ListedBefore(const std::string& a, const std::string& b) {
  const auto number = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (number(a) != number(b)) return number(a);
  if (number(a) && a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The engine's reason for a failed material, as the status line says it; a failed write with the
// system's own words for its error.
QString ReasonText(const BatchDownload::Done& done, RadioButton category) {
  const std::string& failure = done.failure;
  if (done.writeError != 0) {
    return u"写入失败（"_s + FromUtf8(std::generic_category().message(done.writeError)) + u"）"_s;
  }
  if (failure.starts_with("HTTP ")) return u"服务器回答 "_s + FromUtf8(failure.substr(5));
  if (failure == "transport error") return u"网络错误"_s;
  if (failure == "no picture address") {
    return category == RadioButton::WordArt ? u"艺术字没有预览"_s : u"素材页里没有图片地址"_s;
  }
  if (failure == "empty picture") return u"图片是空的"_s;
  if (failure == "not an image") return u"不是图片"_s;
  if (failure == "no MD5") return u"算不出图片的摘要"_s;
  if (failure.starts_with("cannot write")) return u"写入失败"_s;
  return FromUtf8(failure);
}

}  // namespace

// Hands each material's outcome to the controller on the GUI thread. A write that failed as every
// later one would (no permission, no space) throws the batch's switch at once, on the worker's
// thread, so that the rows still waiting are not fetched for nothing.
class BatchDownload::QueuedSink : public batch::MaterialSink {
 public:
  QueuedSink(QObject& context, std::function<void(const BatchDownload::Done&)> deliver,
             platform::AbandonSwitch& abandon)
      : context_(context), deliver_(std::move(deliver)), abandon_(abandon) {}

  void Done(const batch::MaterialReport& report) override {
    BatchDownload::Done done;
    done.number = report.material->row[kNumberColumn];
    done.failure = report.failure;
    done.writeError = report.writeError;
    done.unrecorded = report.unrecorded;
    done.stopsBatch =
        report.outcome == batch::Outcome::kFailed && batch::FailsForEveryFile(report.writeError);
    if (done.stopsBatch) abandon_.Throw();
    using Kind = BatchDownload::Done::Kind;
    switch (report.outcome) {
      case batch::Outcome::kSaved:
        done.kind = Kind::kSaved;
        break;
      case batch::Outcome::kExists:
      case batch::Outcome::kInLibrary:
        done.kind = Kind::kExists;
        break;
      case batch::Outcome::kCopied:
        done.kind = Kind::kCopied;
        break;
      default:
        done.kind = report.failure == batch::kStopped ? Kind::kStopped : Kind::kFailed;
    }
    QMetaObject::invokeMethod(
        &context_, [deliver = deliver_, done = std::move(done)] { deliver(done); },
        Qt::QueuedConnection);
  }

 private:
  QObject& context_;
  std::function<void(const BatchDownload::Done&)> deliver_;
  platform::AbandonSwitch& abandon_;
};

void ListingNotes::Fill(WindowControls& window,
                        const std::function<void(WindowControls&)>& handler) {
  ReadWitness witness(window);
  handler(witness);
  if (witness.keyword) searchKeyword_ = *witness.keyword;
  origin_ = {searchKeyword_, witness.category.value_or(origin_.category)};
}

std::string BatchFolderName(const ListingOrigin& origin) {
  const std::string category(CategoryTitle(origin.category));
  const std::string keyword = GbkToUtf8(origin.keyword);
  if (keyword.empty()) return category;
  return batch::SafeFileName(keyword, batch::kMaxNameBytes - category.size() - 1) + " " + category;
}

// One batch: its materials' threads and what they have come to. The engine's parts are members
// before the downloader, whose threads therefore end before they go.
struct BatchDownload::Run {
  Run(std::string folder, const ListingOrigin& origin, RadioButton category, int total,
      QObject& context, std::function<void(const Done&)> deliver)
      : folder(std::move(folder)),
        category(category),
        total(total),
        library(OpenLibrary()),
        store(this->folder, NamingOf(origin, category, library.get())),
        sink(context, std::move(deliver), abandon),
        downloader(kJobs, category, batch::RetryPolicy{kRetries}, pacer, store, this->sink,
                   &abandon) {}

  const std::string folder;
  const RadioButton category;
  const int total;
  int saved = 0;
  int exists = 0;
  int copied = 0;
  QString unrecorded;  // why a picture has no record in the library
  int stopped = 0;
  std::vector<std::pair<std::string, QString>> failures;  // the row's number, the reason
  QString stoppedBy;  // the reason of the failure that stopped the batch
  bool stopping = false;

  // The batch's own connection, so that the window's marks never wait behind its writes.
  std::unique_ptr<library::Library> library;
  platform::AbandonSwitch abandon;
  batch::Pacer pacer{0};
  batch::PictureStore store;
  QueuedSink sink;
  batch::Downloader downloader;

  [[nodiscard]] int Done() const {
    return saved + exists + copied + stopped + static_cast<int>(failures.size());
  }

  // A broken or unavailable library was told when the window opened its own; the batch then
  // goes without records.
  static std::unique_ptr<library::Library> OpenLibrary() {
    if (LibraryTurnedOff()) return nullptr;
    return library::Library::Open(library::DefaultLibraryFile()).library;
  }
  // Named by 下载's rule; the library's intact copies are copied rather than fetched again.
  static batch::Naming NamingOf(const ListingOrigin& origin, RadioButton category,
                                library::Library* library) {
    batch::Naming naming;
    naming.keyword = GbkToUtf8(origin.keyword);
    naming.category = category;
    naming.library = library;
    naming.host = SiteHost();
    naming.duplicates = batch::Duplicates::kCopy;
    return naming;
  }
};

BatchDownload::BatchDownload(MainWindow& window, std::shared_ptr<const ListingNotes> notes)
    : QObject(&window), window_(window), notes_(std::move(notes)) {
  QMenu& menu = window_.Menu();
  menu.addSeparator();
  item_ = menu.addAction(u"下载全部"_s);
  item_->setObjectName(u"下载全部"_s);
  connect(item_, &QAction::triggered, this, [this] { OnChosen(); });
  connect(&window_, &MainWindow::RowsChanged, this, [this] { ShowItem(); });
  window_.installEventFilter(this);
  ShowItem();
}

BatchDownload::~BatchDownload() {
  if (!run_) return;
  run_->abandon.Throw();
  run_.reset();
}

bool BatchDownload::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close && run_) run_->abandon.Throw();
  return QObject::eventFilter(watched, event);
}

void BatchDownload::ShowItem() {
  if (run_) {
    item_->setText(u"停止下载"_s);
    item_->setEnabled(!run_->stopping);
    return;
  }
  item_->setText(u"下载全部"_s);
  item_->setEnabled(window_.RowCount() > 0);
}

void BatchDownload::OnChosen() {
  if (run_) return Stop();
  Start();
}

void BatchDownload::Start() {
  StatusLine& strip = window_.Strip();
  const std::string desktop = platform::DesktopFolderPath();
  if (desktop.empty()) return strip.ShowReport(u"下载全部没有开始：找不到桌面文件夹"_s);
  std::error_code error;
  if (!std::filesystem::is_directory(desktop, error)) {
    const std::string shown = desktop.substr(0, desktop.size() - 1);  // without its "/"
    return strip.ShowReport(u"下载全部没有开始：桌面文件夹不存在（"_s + FromUtf8(shown) + u"）"_s);
  }
  const std::string folder = desktop + BatchFolderName(notes_->Origin());
  std::string trouble;
  if (!batch::MakeFolder(folder, &trouble)) {
    return strip.ShowReport(u"下载全部没有开始：无法创建文件夹（"_s + FromUtf8(folder) + u"）"_s);
  }
  // The rows as they are now: the batch keeps its own copy.
  std::vector<batch::Material> materials;
  for (int row = 0; row < window_.RowCount(); ++row) {
    batch::Material material;
    for (int column = 0; column < static_cast<int>(material.row.size()); ++column) {
      material.row[column] = window_.CellText(row, column);
    }
    materials.push_back(std::move(material));
  }
  if (materials.empty()) return;
  run_ = std::make_unique<Run>(folder, notes_->Origin(), CheckedCategory(window_),
                               static_cast<int>(materials.size()), *this,
                               [this](const Done& done) { OnMaterialDone(done); });
  for (batch::Material& material : materials) run_->downloader.Add(std::move(material));
  ShowItem();
  ShowProgress();
}

void BatchDownload::Stop() {
  run_->stopping = true;
  run_->abandon.Throw();
  ShowItem();
}

void BatchDownload::OnMaterialDone(const Done& done) {
  if (!run_) return;
  if (!done.unrecorded.empty() && run_->unrecorded.isEmpty()) {
    run_->unrecorded = FromUtf8(done.unrecorded);
  }
  switch (done.kind) {
    case Done::Kind::kSaved:
      ++run_->saved;
      break;
    case Done::Kind::kExists:
      ++run_->exists;
      break;
    case Done::Kind::kCopied:
      ++run_->copied;
      break;
    case Done::Kind::kStopped:
      ++run_->stopped;
      break;
    case Done::Kind::kFailed:
      run_->failures.emplace_back(done.number, ReasonText(done, run_->category));
      if (done.stopsBatch && run_->stoppedBy.isEmpty()) {
        run_->stoppedBy = run_->failures.back().second;
      }
      break;
  }
  if (run_->Done() < run_->total) return ShowProgress();
  End();
}

void BatchDownload::ShowProgress() {
  const Run& run = *run_;
  window_.Strip().ShowProgress(u"下载全部 %1/%2 · 已保存 %3 · 已有 %4 · 失败 %5"_s.arg(run.Done())
                                   .arg(run.total)
                                   .arg(run.saved)
                                   .arg(run.exists)
                                   .arg(run.failures.size()),
                               run.Done(), run.total);
}

void BatchDownload::End() {
  Run& run = *run_;
  // Reported as they were done; named in the list's order.
  std::stable_sort(run.failures.begin(), run.failures.end(),
                   [](const auto& a, const auto& b) { return ListedBefore(a.first, b.first); });
  // The reason that stopped the batch first, where the line is never cut; then the counts that are
  // not 0, so that the folder's path still fits on the line.
  const bool stopped = run.stopped > 0 || !run.stoppedBy.isEmpty();
  QString text = run.stoppedBy.isEmpty() ? QString() : run.stoppedBy + u"，"_s;
  text += (stopped ? u"下载全部已停止：已保存 %1"_s : u"下载全部完成：已保存 %1"_s).arg(run.saved);
  if (run.exists > 0) text += u" · 已有 %1"_s.arg(run.exists);
  if (run.copied > 0) text += u" · 从图库复制 %1"_s.arg(run.copied);
  if (!run.failures.empty()) {
    // The rows by their numbers, the first ones only where there are many.
    constexpr std::size_t kNamed = 10;
    QStringList numbers;
    std::map<QString, int> reasons;
    QString commonest;  // the first of the commonest
    int most = 0;
    for (const auto& [number, reason] : run.failures) {
      if (numbers.size() < static_cast<qsizetype>(kNamed)) numbers << FromUtf8(GbkToUtf8(number));
      const int count = ++reasons[reason];
      if (count > most) {
        most = count;
        commonest = reason;
      }
    }
    QString rows = u"第 "_s + numbers.join(u'、') + u" 行"_s;
    if (run.failures.size() > kNamed) rows += u"等 %1 行"_s.arg(run.failures.size());
    // A reason said at the start is not said again.
    const QString reason = commonest == run.stoppedBy && reasons.size() == 1
                               ? QString()
                               : u"："_s + (reasons.size() > 1 ? u"多为"_s : QString()) + commonest;
    text += u" · 失败 %1（"_s.arg(run.failures.size()) + rows + reason + u"）"_s;
  }
  if (run.stopped > 0) text += u" · 未下载 %1"_s.arg(run.stopped);
  if (!run.unrecorded.isEmpty()) text += u" · 图库没有记下：%1"_s.arg(run.unrecorded);
  text += u" → "_s + FromUtf8(run.folder);
  run_.reset();
  window_.Strip().ShowReport(text);
  ShowItem();
  emit Ended();
}

}  // namespace tuxia
