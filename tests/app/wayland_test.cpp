// The program's window on Wayland: sway of the test's own, headless and drawing in software, its
// background a colour that no control has, the window's decorations drawn by Qt itself
// (client-side, as GNOME has Qt programs draw them). Everything runs as nobody when the test runs
// as root, as a desktop user would. The first frame, pictured with grim, has every control drawn:
// no pixel of the client area shows the compositor's background. A search against the demo site
// then fills the list. The pictures go to the build folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_support.h"
#include "site_relay.h"
#include "support/scratch_home.h"
#include "x_desktop.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Clock;
using test::kPatience;

constexpr QRgb kBackground = 0xffff00ff;
constexpr unsigned kNobody = 65534;

// `command` as the desktop user: nobody when the test runs as root.
std::vector<std::string> AsUser(std::vector<std::string> command) {
  if (geteuid() != 0) return command;
  std::vector<std::string> dropped{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "--"};
  dropped.insert(dropped.end(), command.begin(), command.end());
  return dropped;
}

// Makes `path` the desktop user's.
void GiveToUser(const fs::path& path) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}

// What the probe reports of the window once it is shown; rectangles in the client area.
struct Shown {
  QMargins margins;
  QSize client;
  std::vector<QRect> radios;
  QRect rows;
};

QRect RectOf(const QString& text) {
  const QStringList v = text.split(u',');
  return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
}

std::optional<Shown> Parse(const std::string& line) {
  Shown shown;
  for (const QString& field : QString::fromStdString(line).split(u' ')) {
    const QString value = field.section(u'=', 1);
    if (field.startsWith(u"margins=")) {
      const QRect m = RectOf(value);
      shown.margins = {m.x(), m.y(), m.width(), m.height()};
    } else if (field.startsWith(u"client=")) {
      shown.client = {value.section(u',', 0, 0).toInt(), value.section(u',', 1, 1).toInt()};
    } else if (field.startsWith(u"radios=")) {
      for (const QString& radio : value.split(u';')) shown.radios.push_back(RectOf(radio));
    } else if (field.startsWith(u"rows=")) {
      shown.rows = RectOf(value);
    }
  }
  if (shown.radios.size() != 3 || shown.client.isEmpty()) return {};
  return shown;
}

// The rectangle of the pixels of `picture` that are not the background.
QRect Drawn(const QImage& picture) {
  QPoint topLeft(picture.width(), picture.height());
  QPoint bottomRight(-1, -1);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == kBackground) continue;
      topLeft = {std::min(topLeft.x(), x), std::min(topLeft.y(), y)};
      bottomRight = {std::max(bottomRight.x(), x), std::max(bottomRight.y(), y)};
    }
  }
  return {topLeft, bottomRight};
}

// How many points of `area` are `counted`.
int Count(QRect area, const std::function<bool(QPoint)>& counted) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += counted({x, y}) ? 1 : 0;
  }
  return count;
}

class Wayland : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo_.Host().empty()) << "the demo site did not start";
    GiveToUser(home_.Path());
    GiveToUser(home_.Path() / "config");
    fs::create_directory(run_);
    fs::permissions(run_, fs::perms::owner_all);
    GiveToUser(run_);
    // Where nobody can run it: the build folder may lie where only its owner enters.
    fs::copy_file(TUXIA_SHOWN_PROBE, probe_);
    std::ofstream(home_.Path() / "sway.conf") << "xwayland disable\n"
                                                 "output * bg #ff00ff solid_color\n"
                                                 "output * resolution 1024x768\n"
                                                 "for_window [app_id=\".*\"] border csd\n"
                                                 "exec echo compositor-up $WAYLAND_DISPLAY\n";
    sway_.emplace(
        AsUser({"sway", "--config", (home_.Path() / "sway.conf").string()}),
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + run_.string(), "WLR_BACKENDS=headless",
                                 "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"});
    const std::optional<std::string> up =
        sway_->ReadLineStarting("compositor-up ", Clock::now() + kPatience);
    ASSERT_TRUE(up) << "sway did not start";
    display_ = up->substr(14);
    // The background is drawn by a client of sway's own: wait until the screen shows it.
    const Clock::time_point deadline = Clock::now() + kPatience;
    std::optional<QImage> screen;
    while (!(screen = Picture()) || Drawn(*screen).isValid()) {
      ASSERT_LT(Clock::now(), deadline) << "sway never showed its background";
    }
  }

  // The screen as grim pictures it.
  std::optional<QImage> Picture() {
    const fs::path file = home_.Path() / "screen.png";
    fs::remove(file);
    Child grim(AsUser({"grim", file.string()}), Session());
    const std::optional<int> status = grim.WaitEnd(Clock::now() + kPatience);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return {};
    QImage picture(QString::fromStdString(file.string()));
    if (picture.isNull()) return {};
    return picture.convertToFormat(QImage::Format_RGB32);
  }

  std::vector<std::string> Session() const {
    return {"XDG_RUNTIME_DIR=" + run_.string(), "WAYLAND_DISPLAY=" + display_};
  }

  const test::DemoSiteProcess demo_;
  const test::ScratchHome home_;
  const fs::path run_ = home_.Path() / "run";
  const fs::path probe_ = home_.Path() / "shown_probe";
  std::optional<Child> sway_;
  std::string display_;
};

TEST_F(Wayland, TheFirstFrameHasEveryControlDrawnAndASearchFillsTheList) {
  std::vector<std::string> environment = Session();
  environment.push_back("QT_QPA_PLATFORM=wayland");
  Child program(
      AsUser({"env", "-u", "QT_WAYLAND_DISABLE_WINDOWDECORATION", probe_.string(), demo_.Host()}),
      environment, true);
  ASSERT_TRUE(program.Started());
  // Shown, with the decorations Qt draws itself.
  std::optional<Shown> shown;
  for (Clock::time_point deadline = Clock::now() + kPatience;
       !shown || shown->margins.top() == 0;) {
    const std::optional<std::string> line = program.ReadLineStarting("shown ", deadline);
    ASSERT_TRUE(line) << "the window was never shown with decorations of its own";
    shown = Parse(*line);
    ASSERT_TRUE(shown) << *line;
  }
  // The first frame that the screen shows: the window, decorations and client area, wherever
  // sway put it.
  const QSize framed = shown->client.grownBy(shown->margins);
  std::optional<QImage> first;
  for (Clock::time_point deadline = Clock::now() + kPatience;
       !(first = Picture()) || Drawn(*first).size() != framed;) {
    ASSERT_LT(Clock::now(), deadline) << "the window never came on the screen";
  }
  first->save(TUXIA_BUILD_DIR "/wayland-first-frame.png");
  const QRect window = Drawn(*first);
  const QRect client(window.topLeft() + QPoint(shown->margins.left(), shown->margins.top()),
                     shown->client);
  const auto background = [&](QPoint at) { return first->pixel(at) == kBackground; };
  for (const QRect& radio : shown->radios) {
    EXPECT_EQ(Count(radio.translated(client.topLeft()), background), 0)
        << "radio button at " << radio.x() << ", " << radio.y();
  }
  EXPECT_EQ(Count(client, background), 0) << "holes in the client area";

  ASSERT_TRUE(program.Write("search 花\n"));
  const std::optional<std::string> searched =
      program.ReadLineStarting("searched ", Clock::now() + kPatience);
  ASSERT_TRUE(searched) << "the search never ended";
  const int rows = std::stoi(searched->substr(9));
  EXPECT_GT(rows, 0) << *searched;
  EXPECT_TRUE(searched->ends_with(" " + std::to_string(rows) + " 条")) << *searched;
  // The rows drawn: the list's area changes from the first frame's, once the frame is shown.
  const QRect list = shown->rows.translated(client.topLeft());
  std::optional<QImage> filled;
  const Clock::time_point deadline = Clock::now() + kPatience;
  const auto changed = [&](QPoint at) { return filled->pixel(at) != first->pixel(at); };
  while (!(filled = Picture()) || Count(list, changed) < list.width() * 10) {
    ASSERT_LT(Clock::now(), deadline) << "the rows were never drawn";
  }
  filled->save(TUXIA_BUILD_DIR "/wayland-search.png");

  EXPECT_EQ(test::CloseAndEnd(program), "");
}

}  // namespace
}  // namespace tuxia
