#pragma once
// The window's use of the library of saved pictures: opened once the window exists, written by
// 下载, read for the marks on the rows whose material the user already has.
#include <functional>
#include <memory>
#include <string>

#include "library/library.h"

namespace tuxia {

class MainWindow;

// The environment variable that turns the library off for the window ("1").
inline constexpr const char* kNoLibraryVariable = "TUXIA_NO_LIBRARY";

// Whether TUXIA_NO_LIBRARY=1 turns the library off.
[[nodiscard]] bool LibraryTurnedOff();

class WindowLibrary {
 public:
  // Opens the library at `file` unless TUXIA_NO_LIBRARY=1. A broken library moved aside, or one
  // that is unavailable, is told on the window's strip. Later calls do nothing.
  void Open(MainWindow& window, const std::string& file = library::DefaultLibraryFile());

  // Marks the rows whose material holds a recorded picture whose file is there, and unmarks
  // the others.
  void Mark(MainWindow& window);
  // After 下载: records the shown picture when the desktop holds it under its name, and marks
  // again. A record that cannot be written is said, once per process, after the save's status.
  void RecordDownload(MainWindow& window);
  // Runs the preview `handler`, hearing the address of the picture it downloads for 下载's record.
  void Preview(MainWindow& window, const std::function<void(MainWindow&)>& handler);
  // After a preview: a marked selected row's status says where its picture was saved.
  void TellSaved(MainWindow& window) const;

  // The window's own library, null when it is off or unavailable.
  [[nodiscard]] library::Library* Get() const { return library_.get(); }

 private:
  void TellMissingRecord(MainWindow& window, const std::string& why) const;

  bool opened_ = false;
  // The last preview's picture: the MD5 of the bytes it showed and the address they came from.
  std::string previewMd5_;
  std::string previewAddress_;
  std::string unavailable_;  // why the library is not there, empty when it is or is turned off
  std::unique_ptr<library::Library> library_;
};

// Opens `library` on the window once its first frame is drawn, so that the frame never waits
// for the file.
void OpenOnceDrawn(const std::shared_ptr<WindowLibrary>& library, MainWindow& window);

}  // namespace tuxia
