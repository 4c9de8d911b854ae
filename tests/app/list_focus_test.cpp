// The list's focus ring in the program's window under openbox on an X server of the test's own,
// the program skinned by its carried engine: with the keyboard focus in the list, empty or filled,
// a ring two pixels wide in the list's highlight colour lies along its edge; with the focus in an
// edit box there is none, and an empty list's inside looks the same either way. Pictures of both
// go to the build folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "gui_support.h"
#include "support/scratch_home.h"
#include "x_desktop.h"

namespace tuxia {
namespace {

using test::Child;
using test::Clock;
using test::kPatience;

constexpr int kRing = 2;

// Where the list lies in a picture of the frame, from the probe's report; nothing until the
// window is framed.
std::optional<QRect> ListInFrame(const std::string& report) {
  const std::size_t margins = report.find("margins=");
  const std::size_t list = report.find("list=");
  int left = 0, top = 0, right = 0, bottom = 0, x = 0, y = 0, width = 0, height = 0;
  if (margins == std::string::npos || list == std::string::npos ||
      std::sscanf(report.c_str() + margins, "margins=%d,%d,%d,%d", &left, &top, &right, &bottom) !=
          4 ||
      std::sscanf(report.c_str() + list, "list=%d,%d,%d,%d", &x, &y, &width, &height) != 4 ||
      top == 0 || width == 0) {
    return {};
  }
  return QRect(x + left, y + top, width, height);
}

// The pixels of the ring's band inside `list` that have `colour`, and of all in the band.
std::pair<int, int> BandPixels(const QImage& picture, QRect list, QColor colour) {
  const QRect inside = list.adjusted(kRing, kRing, -kRing, -kRing);
  int matching = 0;
  int all = 0;
  for (int y = list.top(); y <= list.bottom(); ++y) {
    for (int x = list.left(); x <= list.right(); ++x) {
      if (inside.contains(x, y)) continue;
      ++all;
      matching += picture.pixelColor(x, y) == colour ? 1 : 0;
    }
  }
  return {matching, all};
}

bool SameInside(const QImage& a, const QImage& b, QRect list) {
  const QRect inside = list.adjusted(kRing, kRing, -kRing, -kRing);
  return a.copy(inside) == b.copy(inside);
}

class ProbedProgram {
 public:
  explicit ProbedProgram(const std::string& display)
      : program_(
            {TUXIA_PROGRAM},
            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "QT_PLUGIN_PATH=" TUXIA_FRAME_PROBE_DIR,
             "QT_QPA_GENERIC_PLUGINS=tuxiaframeprobe"},
            true) {}

  Child& Process() { return program_; }

  // The highlight colour of the control that now has the focus.
  std::optional<QColor> Focus(const std::string& name) {
    if (!program_.Write("focus " + name + "\n")) return {};
    const auto answer = program_.ReadLineStarting("frame-probe: f", Clock::now() + kPatience);
    if (!answer || !answer->starts_with("frame-probe: focused ")) return {};
    return QColor(QString::fromStdString(answer->substr(21)));
  }

  QImage Grab(const std::string& name) {
    const std::string file = TUXIA_BUILD_DIR "/" + name;
    if (!program_.Write("grab " + file + "\n") ||
        program_.ReadLineStarting("frame-probe: grab ", Clock::now() + kPatience) !=
            "frame-probe: grab saved") {
      return {};
    }
    return QImage(QString::fromStdString(file));
  }

 private:
  Child program_;
};

TEST(ListFocus, ARingInTheHighlightColourShowsWhileTheListHasTheFocus) {
  const test::ScratchHome home;
  const std::string configuration = (home.Path() / "rc.xml").string();
  std::ofstream(configuration) << test::OpenboxConfiguration(10);
  test::Desktop desktop(configuration);
  ASSERT_FALSE(desktop.display.empty()) << "Xvfb named no display";
  ASSERT_TRUE(desktop.managed) << "openbox did not come up on " << desktop.display;

  ProbedProgram probed(desktop.display);
  ASSERT_TRUE(probed.Process().Started());
  std::optional<QRect> list;
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (!list) {
    const auto report = probed.Process().ReadLineStarting("frame-probe: frame=", deadline);
    ASSERT_TRUE(report) << "the window was never framed";
    list = ListInFrame(*report);
  }

  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "empty");
    const std::string rows = filled ? "filled" : "empty";
    if (filled) {
      ASSERT_TRUE(probed.Process().Write("fill 6\n"));
      ASSERT_EQ(probed.Process().ReadLineStarting("frame-probe: fill", deadline),
                "frame-probe: filled");
    }
    ASSERT_TRUE(probed.Focus("编辑框1"));
    const QImage away = probed.Grab("list-unfocused-" + rows + ".png");
    const std::optional<QColor> highlight = probed.Focus("超级列表框1");
    ASSERT_TRUE(highlight) << "the list never had the focus";
    const QImage focused = probed.Grab("list-focus-" + rows + ".png");
    ASSERT_FALSE(away.isNull());
    ASSERT_FALSE(focused.isNull());

    const auto [ringed, band] = BandPixels(focused, *list, *highlight);
    EXPECT_EQ(ringed, band) << "the ring is the highlight colour "
                            << highlight->name().toStdString() << " all round";
    EXPECT_EQ(BandPixels(away, *list, *highlight).first, 0) << "no ring without the focus";
    if (!filled) {
      EXPECT_TRUE(SameInside(away, focused, *list)) << "the ring is all that changes";
    }
  }

  EXPECT_EQ(test::CloseAndEnd(probed.Process()), "");
}

}  // namespace
}  // namespace tuxia
