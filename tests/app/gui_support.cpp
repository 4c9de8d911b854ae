/*
 * Before any test, a global gtest environment points XDG_DATA_HOME at a fresh temporary folder and
 * creates the one QApplication, then runs PrepareProcess. On teardown it destroys the application
 * before removing that folder. Mouse hands synthetic input to the top-level QWindow, with the
 * point mapped into window coordinates, so Qt routes it to whatever control lies there.
 */
#include "gui_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"

namespace tuxia::test {
namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The windows' library of saved pictures, and every other data file, in a folder of the
    // process's own rather than the user's.
    std::string pattern = (std::filesystem::temp_directory_path() / "tuxia-data-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      data_ = pattern;
      setenv("XDG_DATA_HOME", data_.c_str(), 1);
    }
    application_ = std::make_unique<QApplication>(argc_, argv_);
    PrepareProcess();
  }
  void TearDown() override {
    application_.reset();
    std::error_code error;
    if (!data_.empty()) std::filesystem::remove_all(data_, error);
  }

 private:
  // QApplication keeps a reference to argc_ and uses argv_, so both live as members beside it.
  char name_[16] = "tuxia_app_test";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
  std::unique_ptr<QApplication> application_;
  std::filesystem::path data_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

void Mouse(QTest::MouseAction action, QWidget* target, Qt::MouseButton button, QPoint pos) {
  QWidget* window = target->window();
  QTest::mouseEvent(action, window->windowHandle(), button, {}, target->mapTo(window, pos));
}

}  // namespace tuxia::test
