// The marks of saved rows in the program's window under openbox on an X server of the test's
// own, against the demo site: two rows saved with 下载 carry the mark, the pointer resting on one
// shows its saved file's path, and a picture of it goes to the build folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "library/library.h"
#include "site_relay.h"
#include "support/scratch_home.h"
#include "x_desktop.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Clock;
using test::kPatience;

TEST(WindowMarks, SavedRowsAreMarkedAndTheTooltipShowsTheirPath) {
  const test::ScratchHome home;
  fs::create_directory(home.Path() / "Desktop");
  const test::DemoSiteProcess demo;
  ASSERT_FALSE(demo.Host().empty()) << "the demo site did not start";
  const std::string configuration = (home.Path() / "rc.xml").string();
  std::ofstream(configuration) << test::OpenboxConfiguration(10);
  test::Desktop screen(configuration);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb named no display";
  ASSERT_TRUE(screen.managed) << "openbox did not come up on " << screen.display;

  const std::string picture = TUXIA_BUILD_DIR "/window-marks.png";
  fs::remove(picture);
  Child program({TUXIA_MARKS_PROBE, demo.Host(), "花", picture},
                {"DISPLAY=" + screen.display, "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(program.Started());
  const Clock::time_point deadline = Clock::now() + kPatience;
  const std::optional<std::string> rows = program.ReadLineStarting("rows ", deadline);
  ASSERT_TRUE(rows) << "the probe listed nothing";
  ASSERT_GE(std::stoi(rows->substr(5)), 4);
  std::map<int, std::string> marks;
  std::optional<std::string> line;
  while ((line = program.ReadLine(deadline)) && line->starts_with("mark ")) {
    const std::size_t space = line->find(' ', 5);
    marks[std::stoi(line->substr(5, space - 5))] = line->substr(space + 1);
  }
  ASSERT_EQ(marks.size(), 2u) << "a mark on every saved row, and on no other";
  ASSERT_TRUE(marks.contains(1) && marks.contains(3));
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "tooltip " + marks[1]);
  EXPECT_EQ(program.ReadLineStarting("grab ", deadline), "grab saved");
  const std::optional<int> status = program.WaitEnd(Clock::now() + kPatience);
  ASSERT_TRUE(status) << "the program did not end once its window was closed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;

  // The marks name the files 下载 saved, which the library recorded.
  library::Opened opened = library::Library::Open(library::DefaultLibraryFile());
  ASSERT_TRUE(opened.library) << opened.unavailable;
  const auto records = opened.library->All().value;
  ASSERT_EQ(records.size(), 2u);
  for (const auto& [row, path] : marks) {
    EXPECT_TRUE(fs::path(path).parent_path() == home.Path() / "Desktop") << path;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_TRUE(records[0].path == path || records[1].path == path) << path;
  }
  EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull()) << picture;
}

}  // namespace
}  // namespace tuxia
