/*
 * Ties the main window to the library of saved pictures. OpenOnceDrawn defers Open until the
 * window's first paint, using FirstPaint's event filter and a zero timer. Preview runs a handler
 * while PictureAddressWatch catches the address of its last download, and keeps that address with
 * the MD5 of the shown bytes. RecordDownload then hashes the shown picture, checks the desktop
 * file holds those bytes, and builds a Record from the selected row, keyword, checked category and
 * site. The address is added only when the MD5 matches the last preview. Mark then refreshes every
 * row's mark from the library's records.
 */
#include "app/window_library.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/main_window.h"
#include "batch/file_name.h"
#include "batch/picture_format.h"
#include "net/site.h"
#include "platform/shell/shell.h"
#include "platform/transfer_watch.h"
#include "preview/save.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

bool FileThere(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The checked category, 元素 when none is.
RadioButton CheckedCategory(const MainWindow& window) {
  for (const RadioButton button :
       {RadioButton::Element, RadioButton::Background, RadioButton::WordArt}) {
    if (window.IsChecked(button) == 1) return button;
  }
  return RadioButton::Element;
}

// The pixel size from the picture's header, without decoding it.
QSize PixelSize(const Bytes& picture) {
  // fromRawData does not copy, so `data` borrows `picture`'s bytes, which outlive the reader here.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(picture.data()),
                                            static_cast<qsizetype>(picture.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // When the header gives no size, the record gets QSize()'s −1 for width and height.
  return size.isValid() ? size : QSize();
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // On failure the path is kept as given, not dropped.
  return error ? path : absolute.lexically_normal().string();
}

// Hears the address of the last picture downloaded on the thread while it lives, passing every
// note on to the thread's watch.
class PictureAddressWatch : public platform::StatusWatch {
 public:
  void Starting(std::string_view address, platform::TransferKind kind) override {
    // Only downloads replace the address, so the last download seen wins.
    if (kind == platform::TransferKind::kDownload) address_ = address;
    StatusWatch::Starting(address, kind);
  }
  [[nodiscard]] const std::string& Address() const { return address_; }

 private:
  std::string address_;
};

library::Record RecordOf(const MainWindow& window, const Bytes& picture, std::string md5,
                         const std::string& path) {
  const int row = window.PictureRow();
  const QSize size = PixelSize(picture);
  library::Record record;
  record.md5 = std::move(md5);
  record.bytes = static_cast<std::int64_t>(picture.size());
  record.format = std::string(batch::FormatOf(picture).extension);
  record.width = size.width();
  record.height = size.height();
  record.path = Absolute(path);
  // A negative row means none is selected; material and title then stay empty.
  if (row >= 0) {
    record.material = GbkToUtf8(window.CellText(row, kPageColumn));
    record.title = GbkToUtf8(window.CellText(row, kTitleColumn));
  }
  record.keyword = GbkToUtf8(window.EditText(EditBox::Keyword));
  record.category = std::string(batch::CategoryName(CheckedCategory(window)));
  record.host = SiteHost();
  record.saved = std::chrono::system_clock::now();
  return record;
}

// The page addresses (UTF-8) of the rows, in row order.
std::vector<std::string> RowMaterials(const MainWindow& window) {
  std::vector<std::string> materials;
  materials.reserve(static_cast<std::size_t>(window.RowCount()));
  for (int row = 0; row < window.RowCount(); ++row) {
    materials.push_back(GbkToUtf8(window.CellText(row, kPageColumn)));
  }
  return materials;
}

// Queues its task behind the events waiting once the widget it watches has painted itself.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget& widget, std::function<void()> task)
      : QObject(&widget), widget_(widget), task_(std::move(task)) {
    widget_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false lets the paint go ahead; the filter only takes note of it.
    if (watched != &widget_ || event->type() != QEvent::Paint) return false;
    widget_.removeEventFilter(this);
    // The zero timer runs the task after the events already queued. With the widget as context,
    // the task is dropped if the widget is destroyed first.
    QTimer::singleShot(0, &widget_, std::move(task_));
    deleteLater();
    return false;
  }

 private:
  QWidget& widget_;
  std::function<void()> task_;
};

}  // namespace

bool LibraryTurnedOff() {
  const char* value = std::getenv(kNoLibraryVariable);
  return value && std::string_view(value) == "1";
}

void OpenOnceDrawn(const std::shared_ptr<WindowLibrary>& library, MainWindow& window) {
  // The lambda's copy of the shared_ptr keeps the library alive until the task runs; FirstPaint is
  // parented to `window`.
  new FirstPaint(window, [library, &window] { library->Open(window); });  // the window's child
}

void WindowLibrary::Open(MainWindow& window, const std::string& file) {
  // opened_ is set even when the library is turned off. RecordDownload reads opened_ with a null
  // library_ and an empty unavailable_ as "turned off".
  if (opened_) return;
  opened_ = true;
  if (LibraryTurnedOff()) return;
  library::Opened opened = library::Library::Open(file);
  library_ = std::move(opened.library);
  unavailable_ = opened.unavailable;
  if (!opened.notice.empty()) window.ShowStatus(opened.notice);
  if (!library_) window.ShowStatus("图库不可用，保存的图片不会记入图库：" + unavailable_);
}

void WindowLibrary::Mark(MainWindow& window) {
  if (!library_) return;
  const std::vector<std::string> materials = RowMaterials(window);
  const auto records = library_->OfMaterials(materials);
  // The latest save of each material whose file is still there; of saves in one second, the one
  // recorded last.
  std::unordered_map<std::string, const library::Record*> saved;
  for (const library::Record& record : records.value) {
    if (record.state != library::State::kPresent || !FileThere(record.path)) continue;
    // operator[] inserts a null pointer for a material not seen yet, which the test below then
    // fills.
    const library::Record*& latest = saved[record.material];
    // "<=" lets a later record with an equal time replace an earlier one.
    if (!latest || latest->saved <= record.saved) latest = &record;
  }
  for (int row = 0; row < static_cast<int>(materials.size()); ++row) {
    const auto found = saved.find(materials[static_cast<std::size_t>(row)]);
    window.SetRowMark(
        row, found == saved.end() ? QString() : QString::fromStdString(found->second->path));
  }
}

void WindowLibrary::RecordDownload(MainWindow& window) {
  // Saves are still reported when the library failed to open, because unavailable_ then holds the
  // reason.
  if (!opened_ || (!library_ && unavailable_.empty())) return;  // turned off
  const Bytes picture = window.PictureBytes();
  if (picture.empty()) return;
  std::string md5 = Md5Hex(picture);
  const std::string path = platform::DesktopFolderPath() + md5 + ".png";
  // An empty MD5 stops here, so an empty previewMd5_ never matches a record below.
  if (md5.empty() || !FileHoldsBytes(path, picture)) return;  // nothing was saved
  // The file is saved but cannot be recorded; the reason is added to the status line.
  if (!library_) return TellMissingRecord(window, unavailable_);
  library::Record record = RecordOf(window, picture, std::move(md5), path);
  // The address is known for the picture of the last preview only.
  if (record.md5 == previewMd5_) record.picture = previewAddress_;
  const auto added = library_->Add(std::move(record));
  if (!added.ok()) return TellMissingRecord(window, added.error);
  Mark(window);
}

void WindowLibrary::Preview(MainWindow& window, const std::function<void(MainWindow&)>& handler) {
  PictureAddressWatch watch;
  handler(window);
  const Bytes picture = window.PictureBytes();
  // Empty bytes store an empty MD5, which RecordDownload can never match.
  previewMd5_ = picture.empty() ? std::string() : Md5Hex(picture);
  previewAddress_ = GbkToUtf8(watch.Address());
}

void WindowLibrary::TellMissingRecord(MainWindow& window, const std::string& why) const {
  // Once FirstMissingRecord returns false, later failures add nothing to the status line.
  if (!library::FirstMissingRecord()) return;
  window.ShowStatus(window.LastStatus().toStdString() + "；图库没有记下这张图片：" + why);
}

void WindowLibrary::TellSaved(MainWindow& window) const {
  // Only a marked row has a path; the saved location is appended to the status already shown.
  const QString path = window.RowMark(window.SelectedRow());
  if (path.isEmpty()) return;
  window.ShowStatus((window.LastStatus() + QStringLiteral(" · 已下载 ") + path).toStdString());
}

}  // namespace tuxia
