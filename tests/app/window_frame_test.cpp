// The program's window under a real window manager: an X server and openbox of the test's own,
// openbox drawing its title bar with a title font that the test chooses, and a probe that Qt
// loads into the program (tests/app/frame_probe) reporting what the screen shows of the window.
// A frame that leaves the client area shorter than the controls and one line of the status line
// grows the window by just what is missing; a frame that leaves room changes nothing. A picture of
// the screen under each window goes to the build folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <algorithm>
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
using test::Desktop;
using test::kPatience;
using test::OpenboxConfiguration;

// What the probe reports of the window.
struct Shown {
  QRect frame;       // on the screen
  QMargins margins;  // of the window manager's frame
  QRect client;      // on the screen
  QRect strip;       // the status line, in the client area
  QRect list;        // 超级列表框1, in the client area
  int line = 0;      // a line of the status line's font
};

std::optional<Shown> Parse(const std::string& report) {
  int v[21];
  if (std::sscanf(report.c_str(),
                  "frame-probe: frame=%d,%d,%d,%d margins=%d,%d,%d,%d client=%d,%d,%d,%d "
                  "strip=%d,%d,%d,%d list=%d,%d,%d,%d line=%d",
                  &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                  &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19],
                  &v[20]) != 21) {
    return {};
  }
  return Shown{{v[0], v[1], v[2], v[3]},     {v[4], v[5], v[6], v[7]},
               {v[8], v[9], v[10], v[11]},   {v[12], v[13], v[14], v[15]},
               {v[16], v[17], v[18], v[19]}, v[20]};
}

// The window's outer rectangle as drawn (50, 50, 656 × 554), its client area what the frame
// leaves, except that the client area is never less tall than the controls (512) and one line of
// the status line of at least 24 pixels: the window then grows in height by what is missing.
struct Expected {
  int missing;  // pixels the frame leaves the status line short of one line
  QRect frame;
  QRect client;
};

Expected ExpectedWithin(QMargins margins, int fontLine) {
  const int leftByFrame = 554 - margins.top() - margins.bottom();
  const int missing = std::max(0, 512 + std::max(24, fontLine) - leftByFrame);
  const QRect frame(50, 50, 656, 554 + missing);
  return {missing, frame, frame.marginsRemoved(margins)};
}

bool AsExpected(const Shown& shown) {
  const Expected expected = ExpectedWithin(shown.margins, shown.line);
  return shown.margins.top() > 0 && shown.frame == expected.frame &&
         shown.client == expected.client &&
         shown.strip == QRect(0, 512, shown.client.width(), shown.client.height() - 512) &&
         shown.list == QRect(8, 8, 288, 504);
}

// The rows of `strip` (client coordinates) in `picture` (of the frame) that hold anything but
// the strip's background, which its bottom right corner shows.
std::vector<int> InkedRows(const QImage& picture, QMargins margins, QRect strip) {
  const QRect area = strip.translated(margins.left(), margins.top());
  const QColor background = picture.pixelColor(area.right() - 1, area.bottom());
  std::vector<int> rows;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (picture.pixelColor(x, y) != background) {
        rows.push_back(y - area.top());
        break;
      }
    }
  }
  return rows;
}

TEST(WindowFrame, ATallFrameGrowsTheWindowByWhatTheStatusLineMisses) {
  const struct {
    const char* what;
    int titlePoints;  // openbox's Clearlooks draws a title bar of 42 pixels for 22 points
    bool tall;        // the frame leaves less than the controls and one line of the status line
    const char* picture;
  } cases[] = {
      {"a 22-point title font", 22, true, "window-tall-frame.png"},
      {"a 4-point title font", 4, false, "window-thin-frame.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ScratchHome home;
    const std::string configuration = (home.Path() / "rc.xml").string();
    std::ofstream(configuration) << OpenboxConfiguration(c.titlePoints);
    Desktop desktop(configuration);
    ASSERT_TRUE(desktop.server.Started()) << "Xvfb did not start";
    ASSERT_FALSE(desktop.display.empty()) << "Xvfb named no display";
    ASSERT_TRUE(desktop.managed) << "openbox did not come up on " << desktop.display;

    Child program(
        {TUXIA_PROGRAM},
        {"DISPLAY=" + desktop.display, "QT_QPA_PLATFORM=xcb",
         "QT_PLUGIN_PATH=" TUXIA_FRAME_PROBE_DIR, "QT_QPA_GENERIC_PLUGINS=tuxiaframeprobe"},
        true);
    ASSERT_TRUE(program.Started());
    // The window is framed, then sized to the frame: wait until what it shows is right, or for
    // the last word on it.
    std::optional<Shown> shown;
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (!(shown && AsExpected(*shown))) {
      const std::optional<std::string> report = program.ReadLineStarting("frame-probe:", deadline);
      if (!report) break;
      if (std::optional<Shown> parsed = Parse(*report)) shown = parsed;
    }
    ASSERT_TRUE(shown) << "the probe reported nothing of the window";

    const Expected expected = ExpectedWithin(shown->margins, shown->line);
    EXPECT_GT(shown->margins.top(), 0) << "the window was never framed";
    EXPECT_EQ(expected.missing > 0, c.tall) << "title bar " << shown->margins.top();
    EXPECT_EQ(shown->frame, expected.frame);
    EXPECT_EQ(shown->frame.width(), 656);
    EXPECT_EQ(shown->client, expected.client);
    EXPECT_EQ(shown->list, QRect(8, 8, 288, 504));
    EXPECT_EQ(shown->strip, QRect(0, 512, shown->client.width(), shown->client.height() - 512));
    EXPECT_GE(shown->strip.height(), std::max(24, shown->line));

    const std::string picture = TUXIA_BUILD_DIR "/" + std::string(c.picture);
    ASSERT_TRUE(program.Write("grab " + picture + "\n"));
    EXPECT_EQ(program.ReadLineStarting("frame-probe: grab ", Clock::now() + kPatience),
              "frame-probe: grab saved");
    const QImage image(QString::fromStdString(picture));
    ASSERT_EQ(image.size(), shown->frame.size());
    // The status line's text whole inside the strip: ink, with a clear row above and below it.
    const std::vector<int> inked = InkedRows(image, shown->margins, shown->strip);
    ASSERT_FALSE(inked.empty()) << "no text on the status line";
    EXPECT_GT(inked.front(), 0);
    EXPECT_LT(inked.back(), shown->strip.height() - 1);

    EXPECT_EQ(test::CloseAndEnd(program), "");
  }
}

}  // namespace
}  // namespace tuxia
