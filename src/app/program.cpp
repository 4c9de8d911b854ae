#include "app/program.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "app/batch_download.h"
#include "app/skin_look.h"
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

WindowHandlers ProgramHandlers() {
  // Shared by the handlers that fill the list and the window's 下载全部.
  const auto notes = std::make_shared<ListingNotes>();
  return {
      .created =
          [notes](MainWindow& window) {
            ApplySkinLook(SkinAttach());
            new BatchDownload(window, notes);  // the window's child
          },
      .searchClicked = [notes](MainWindow& window) { notes->Fill(window, OnSearchClicked); },
      .pageJumpClicked = [notes](MainWindow& window) { notes->Fill(window, OnPageJumpClicked); },
      .listClicked = OnListClicked,
      .listRightClicked = &MainWindow::OnListRightClicked,
      .listMenuKey = &MainWindow::OnListMenuKey,
      .downloadChosen = OnDownloadChosen,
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
