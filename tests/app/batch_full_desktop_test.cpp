// 下载全部 into a desktop that fills up, in the program under openbox on an X server of the test's
// own, against the demo site behind a relay that counts the requests. The desktop is a small file
// system of its own, mounted in a mount namespace that only the program's process sees; where no
// such namespace can be made (no user namespaces and not root) the test says so and is skipped.
// A picture of the window with the strip's final report goes to build/batch-full-desktop.png.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "app/batch_download.h"
#include "site_relay.h"
#include "support/scratch_home.h"
#include "x_desktop.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Clock;
using test::kPatience;

// Room for a few of the demo site's pictures of 花 元素, far from all of them.
constexpr const char* kDesktopSize = "160k";

// The command that runs the rest of a command line in a mount namespace of its own with a file
// system of `size` bytes mounted on the folder `at`: as an unprivileged user through a user
// namespace, or as root without one where user namespaces are refused. Empty when neither works.
std::vector<std::string> SmallFileSystem(const std::string& at, const std::string& size) {
  const std::string script =
      "mount -t tmpfs -o size=" + size + " tuxia-desktop \"$0\" && exec \"$@\"";
  for (const char* namespaces : {"-Urm", "-m"}) {
    std::vector<std::string> command = {"unshare", namespaces, "sh", "-c", script, at};
    std::vector<std::string> trial = command;
    trial.emplace_back("true");
    Child child(trial, {});
    if (!child.Started()) continue;
    const std::optional<int> status = child.WaitEnd(Clock::now() + kPatience);
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return command;
  }
  return {};
}

int CountOf(const std::string& report, const char* pattern) {
  std::smatch found;
  if (!std::regex_search(report, found, std::regex(pattern))) return 0;
  return std::stoi(found[1]);
}

TEST(BatchFullDesktop, AFullDesktopStopsTheBatchAndItsReasonOpensTheReport) {
  const test::ScratchHome home;
  const fs::path desktop = home.Path() / "Desktop";
  fs::create_directory(desktop);
  std::vector<std::string> command = SmallFileSystem(desktop.string(), kDesktopSize);
  if (command.empty()) {
    GTEST_SKIP() << "no mount namespace can be made here (unshare -Urm and unshare -m both "
                    "fail), so the desktop cannot be a small file system of its own";
  }
  const test::DemoSiteProcess demo;
  ASSERT_FALSE(demo.Host().empty()) << "the demo site did not start";
  test::SiteRelay relay(demo.Host());
  const std::string configuration = (home.Path() / "rc.xml").string();
  std::ofstream(configuration) << test::OpenboxConfiguration(10);
  test::Desktop screen(configuration);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb named no display";
  ASSERT_TRUE(screen.managed) << "openbox did not come up on " << screen.display;

  const std::string picture = TUXIA_BUILD_DIR "/batch-full-desktop.png";
  fs::remove(picture);
  command.insert(command.end(), {TUXIA_BATCH_FULL_PROBE, relay.Host(), "花", picture});
  Child program(command, {"DISPLAY=" + screen.display, "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(program.Started());
  const Clock::time_point deadline = Clock::now() + kPatience;
  const std::optional<std::string> rowsLine = program.ReadLineStarting("rows ", deadline);
  ASSERT_TRUE(rowsLine) << "the probe listed nothing";
  const int rows = std::stoi(rowsLine->substr(5));
  ASSERT_GE(rows, 30);
  const std::optional<std::string> reportLine = program.ReadLineStarting("report ", deadline);
  ASSERT_TRUE(reportLine) << "the batch did not end";
  const std::string report = reportLine->substr(7);
  const std::optional<std::string> filesLine = program.ReadLineStarting("files ", deadline);
  ASSERT_TRUE(filesLine);
  EXPECT_EQ(program.ReadLineStarting("grab ", deadline), "grab saved");
  const std::optional<int> status = program.WaitEnd(Clock::now() + kPatience);
  ASSERT_TRUE(status) << "the program did not end once its window was closed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;

  const std::string reason = "写入失败（" + std::generic_category().message(ENOSPC) + "）";
  EXPECT_TRUE(report.starts_with(reason + "，下载全部已停止：已保存 ")) << report;
  const int saved = CountOf(report, "已保存 (\\d+)");
  const int failed = CountOf(report, "失败 (\\d+)");
  const int notDone = CountOf(report, "未下载 (\\d+)");
  EXPECT_GE(saved, 1) << "the desktop was full from the start: " << report;
  EXPECT_GE(failed, 1) << report;
  EXPECT_EQ(saved + failed + notDone, rows) << report;
  EXPECT_EQ(std::stoi(filesLine->substr(6)), saved) << report;
  // Three requests a row: those saved, then at most the row that failed first, the jobs' rows in
  // flight and the pictures that waited for their write.
  EXPECT_LE(relay.Requests().size(), 3u * (saved + 3 * BatchDownload::kJobs + 1))
      << "of " << 3 * rows << ": " << report;
  EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull()) << picture;
}

}  // namespace
}  // namespace tuxia
