/*
 * Supplies the start-up steps, the exit routine and the window's control handlers, binding the
 * skin engine, search, preview and library layers to MainWindow. ProgramSteps puts the two skin
 * start-up halves around the registration of ExitRoutine. SkinStartupThread instead runs both
 * halves on a thread of its own, removes them from the steps and makes the created handler join
 * that thread first. The handlers share one ListingNotes and one WindowLibrary, so the list that a
 * search or page jump fills is also what 下载全部 saves and what the library marks.
 */
#include "app/program.h"

#include <QObject>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "app/batch_download.h"
#include "app/skin_look.h"
#include "app/window_library.h"
#include "browse/search.h"
#include "module/skin.h"
#include "preview/preview.h"

namespace tuxia {
namespace {

void RegisterExitRoutine() {
  // The token must exist before the routine is registered so that it is destroyed after it.
  static_cast<void>(SearchToken());
  std::atexit(ExitRoutine);
}

}  // namespace

StartupSteps ProgramSteps() {
  return {
      .skinStartupFirstHalf = SkinStartupFirstHalf,
      .registerExitRoutine = RegisterExitRoutine,
      .skinStartupSecondHalf = SkinStartupSecondHalf,
      .warmUp = WarmUpSearch,
  };
}

void RunSkinStartup() {
  SkinStartupFirstHalf();
  SkinStartupSecondHalf();
}

SkinStartupThread::SkinStartupThread(std::function<void()> startup) : startup_(std::move(startup)) {
  try {
    // The thread gets a copy of startup_, and the original stays behind for Join to run if the
    // thread cannot be constructed.
    thread_ = std::thread(startup_);
    started_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the join runs the start-up.
  }
}

// A joinable std::thread that is destroyed would call std::terminate, so a window that was never
// created still has its thread joined here.
SkinStartupThread::~SkinStartupThread() {
  if (thread_.joinable()) thread_.join();
}

void SkinStartupThread::Join() {
  if (thread_.joinable()) thread_.join();
  // When started_ is set, the thread has already done the start-up. Otherwise it runs once, here,
  // on the calling thread.
  if (started_) return;
  started_ = true;
  startup_();
}

StartupSteps SkinStartupThread::Steps() {
  StartupSteps steps = ProgramSteps();
  // RunProgram skips empty steps, so the two halves run only on the thread.
  steps.skinStartupFirstHalf = nullptr;
  steps.skinStartupSecondHalf = nullptr;
  return steps;
}

WindowHandlers SkinStartupThread::Handlers(WindowHandlers handlers) {
  handlers.created = [this, created = std::move(handlers.created)](MainWindow& window) {
    // The join comes before the wrapped handler attaches the skin, so the guest is used by only
    // one thread at a time.
    Join();
    if (created) created(window);
  };
  return handlers;
}

WindowHandlers ProgramHandlers() {
  // Shared by the handlers that fill the list and the window's 下载全部.
  const auto notes = std::make_shared<ListingNotes>();
  // The GUI thread's own library.
  const auto library = std::make_shared<WindowLibrary>();
  return {
      .created =
          [notes, library](MainWindow& window) {
            ApplySkinLook(SkinAttach());
            auto* batch = new BatchDownload(window, notes);  // the window's child
            QObject::connect(batch, &BatchDownload::Ended, &window,
                             [library, &window] { library->Mark(window); });
            OpenOnceDrawn(library, window);
          },
      .searchClicked =
          [notes, library](MainWindow& window) {
            notes->Fill(window, OnSearchClicked);
            library->Mark(window);
          },
      .pageJumpClicked =
          [notes, library](MainWindow& window) {
            notes->Fill(window, OnPageJumpClicked);
            library->Mark(window);
          },
      .listClicked =
          [library](MainWindow& window) {
            library->Preview(window, OnListClicked);
            library->TellSaved(window);
          },
      .listRightClicked = &MainWindow::OnListRightClicked,
      .listMenuKey = &MainWindow::OnListMenuKey,
      .downloadChosen =
          [library](MainWindow& window) {
            OnDownloadChosen(window);
            library->RecordDownload(window);
          },
      .siteLabelPressed = &MainWindow::OnSiteLabelPressed,
  };
}

void ExitRoutine() {
  SkinCleanup();
  std::string& token = SearchToken();
  token.clear();
  token.shrink_to_fit();
}

}  // namespace tuxia
