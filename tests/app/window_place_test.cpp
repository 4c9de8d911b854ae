// The program's window on screens whose free area is smaller than the window, or starts below a
// panel, under openbox on an X server of the test's own, read from outside with xdotool, xwininfo
// and xprop: the frame's top-left corner lies on the screen's free area (_NET_WORKAREA), so the
// title bar can be reached, and on an axis where the window is longer than the area it starts at
// the area's edge. The window keeps its size.
#include <gtest/gtest.h>

#include <QRect>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui_support.h"
#include "support/scratch_home.h"
#include "x_desktop.h"

namespace tuxia {
namespace {

using test::Child;
using test::Clock;
using test::kPatience;

// The first line that `command` prints, run on `display`.
std::optional<std::string> FirstLine(std::vector<std::string> command, const std::string& display) {
  Child child(std::move(command), {"DISPLAY=" + display});
  if (!child.Started()) return {};
  std::optional<std::string> line = child.ReadLine(Clock::now() + kPatience);
  child.WaitEnd(Clock::now() + kPatience);
  return line;
}

// The numbers of a line such as "_NET_WORKAREA(CARDINAL) = 0, 60, 1024, 708".
std::vector<int> Numbers(const std::string& line) {
  std::vector<int> numbers;
  std::size_t at = line.find('=');
  while (at != std::string::npos && at + 1 < line.size()) {
    numbers.push_back(std::atoi(line.c_str() + at + 1));
    at = line.find(',', at + 1);
  }
  return numbers;
}

// The frame around the window `id`: its client area as xwininfo reads it, grown by the frame's
// extents as the window manager gives them.
std::optional<QRect> Frame(const std::string& id, const std::string& display) {
  const std::optional<std::string> extents =
      FirstLine({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, display);
  const std::optional<std::string> client = FirstLine(
      {"sh", "-c",
       "xwininfo -id " + id +
           " | awk '/Absolute upper-left [XY]:|  Width:|  Height:/ { printf \"%s \", $NF }'; echo"},
      display);
  if (!extents || !client) return {};
  const std::vector<int> margins = Numbers(*extents);  // left, right, top, bottom
  int x = 0, y = 0, width = 0, height = 0;
  if (margins.size() != 4 ||
      std::sscanf(client->c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) {
    return {};
  }
  return QRect(x - margins[0], y - margins[2], width + margins[0] + margins[1],
               height + margins[2] + margins[3]);
}

TEST(WindowPlace, TheFrameStartsOnTheScreensFreeAreaWhereTheWindowDoesNotFit) {
  const struct {
    const char* what;
    const char* screen;
    const char* scale;  // QT_SCALE_FACTOR
    int panel;          // pixels openbox keeps free at the screen's top
    QPoint place;       // the frame's top-left corner
    int width;          // the frame's width
    int slack;          // pixels that scaled frame margins may round either way
  } cases[] = {
      {"a screen less tall than the window", "800x500x24", "1", 0, {50, 0}, 656, 0},
      {"1.5 times scaling on a 768-pixel screen", "1024x768x24", "1.5", 0, {75, 0}, 984, 2},
      {"a panel over the window's usual place", "1024x768x24", "1", 60, {50, 60}, 656, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ScratchHome home;
    const std::string configuration = (home.Path() / "rc.xml").string();
    std::string rc = test::OpenboxConfiguration(10);
    rc.insert(rc.find("</openbox_config>"),
              "  <margins><top>" + std::to_string(c.panel) + "</top></margins>\n");
    std::ofstream(configuration) << rc;
    test::Desktop desktop(configuration, c.screen);
    ASSERT_FALSE(desktop.display.empty()) << "Xvfb named no display";
    ASSERT_TRUE(desktop.managed) << "openbox did not come up on " << desktop.display;

    Child program({TUXIA_PROGRAM},
                  {"DISPLAY=" + desktop.display, "QT_QPA_PLATFORM=xcb",
                   "QT_SCALE_FACTOR=" + std::string(c.scale), "TUXIA_EXPOSED_MARK=1"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.ReadLineStarting("exposed ", Clock::now() + kPatience))
        << "the window was never shown";
    const std::optional<std::string> id = FirstLine(
        {"xdotool", "search", "--onlyvisible", "--name", "图匣站素材下载"}, desktop.display);
    ASSERT_TRUE(id) << "xdotool found no window";
    const std::optional<std::string> workArea =
        FirstLine({"xprop", "-root", "_NET_WORKAREA"}, desktop.display);
    ASSERT_TRUE(workArea);
    const std::vector<int> area = Numbers(*workArea);
    ASSERT_GE(area.size(), 4u) << *workArea;
    const QRect available(area[0], area[1], area[2], area[3]);
    const std::optional<QRect> frame = Frame(*id, desktop.display);
    ASSERT_TRUE(frame) << "no frame around window " << *id;

    EXPECT_TRUE(available.contains(frame->topLeft()))
        << "frame at (" << frame->x() << ", " << frame->y() << "), free area " << *workArea;
    EXPECT_NEAR(frame->x(), c.place.x(), c.slack);
    EXPECT_EQ(frame->y(), c.place.y());
    EXPECT_NEAR(frame->width(), c.width, c.slack);
  }
}

}  // namespace
}  // namespace tuxia
