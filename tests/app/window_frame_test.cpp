// The program's window under a real window manager: an X server and openbox of the test's own,
// openbox drawing its title bar with a title font that the test chooses, and a probe that Qt
// loads into the program (tests/app/frame_probe) reporting what the screen shows of the window.
// A frame that leaves the client area shorter than the controls and one line of the status line
// grows the window by just what is missing; a frame that leaves room changes nothing. A picture of
// the screen under each window goes to the build folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "support/scratch_home.h"

extern char** environ;

namespace tuxia {
namespace {

using Clock = std::chrono::steady_clock;

// Generous, for two shared cores that other builds keep busy.
constexpr auto kPatience = std::chrono::seconds(60);

// A process of the test's own, its standard output read through a pipe and, when asked, its
// standard input written through a socket (a child that has died then fails the write instead of
// raising SIGPIPE here); ended by its own process id when the object goes.
class Child {
 public:
  // `arguments` start with the program, found on the PATH; `environment` ("NAME=value") replaces
  // or adds to the test's own.
  Child(std::vector<std::string> arguments, const std::vector<std::string>& environment,
        bool input = false) {
    int output[2];
    int commands[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0 ||
        (input && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0)) {
      return;
    }
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view variable(*entry);
      const auto named = [&](const std::string& added) {
        return variable.starts_with(added.substr(0, added.find('=') + 1));
      };
      if (std::ranges::none_of(environment, named)) variables.emplace_back(variable);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (input) posix_spawn_file_actions_adddup2(&actions, commands[0], STDIN_FILENO);
    if (posix_spawnp(&pid_, arguments[0].c_str(), &actions, nullptr, Pointers(arguments).data(),
                     Pointers(variables).data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    output_ = output[0];
    if (input) {
      close(commands[0]);
      input_ = commands[1];
    }
  }
  ~Child() {
    if (pid_ > 0 && !WaitEnd(Clock::now())) {
      kill(pid_, SIGTERM);
      if (!WaitEnd(Clock::now() + std::chrono::seconds(10))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }

  // The next line of its output, without the newline; nothing when its output ends first or no
  // line is whole by `deadline`.
  std::optional<std::string> ReadLine(Clock::time_point deadline) {
    for (;;) {
      if (const std::size_t end = read_.find('\n'); end != std::string::npos) {
        std::string line = read_.substr(0, end);
        read_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[4096];
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return {};
      read_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // The next line that starts with `prefix`, passing over others.
  std::optional<std::string> ReadLineStarting(std::string_view prefix, Clock::time_point deadline) {
    while (std::optional<std::string> line = ReadLine(deadline)) {
      if (line->starts_with(prefix)) return line;
    }
    return {};
  }

  bool Write(std::string_view text) {
    return send(input_, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }

  // Its wait status once it has ended by itself, by `deadline` at the latest.
  std::optional<int> WaitEnd(Clock::time_point deadline) {
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (Clock::now() >= deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string read_;
};

// An X server on a display number it picks itself, and openbox on it with `configuration`.
struct Desktop {
  explicit Desktop(const std::string& configuration)
      : server({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}) {
    const Clock::time_point deadline = Clock::now() + kPatience;
    // The server writes its display number once it takes connections.
    if (const std::optional<std::string> number = server.ReadLine(deadline)) {
      display = ":" + *number;
    }
    if (display.empty()) return;
    // openbox runs its start-up command once it manages the screen.
    manager.emplace(std::vector<std::string>{"openbox", "--sm-disable", "--config-file",
                                             configuration, "--startup", "echo window-manager-up"},
                    std::vector<std::string>{"DISPLAY=" + display});
    managed = manager->ReadLineStarting("window-manager-up", deadline).has_value();
  }

  Child server;
  std::string display;
  std::optional<Child> manager;
  bool managed = false;
};

// openbox in the look Debian's configuration gives it (Clearlooks), its title font `points`
// points tall.
std::string OpenboxConfiguration(int points) {
  std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <name>Clearlooks</name>
    <font place="ActiveWindow"><name>sans</name><size>@</size></font>
    <font place="InactiveWindow"><name>sans</name><size>@</size></font>
  </theme>
</openbox_config>
)";
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, std::to_string(points));
  }
  return text;
}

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

    ASSERT_TRUE(program.Write("close\n"));
    const std::optional<int> status = program.WaitEnd(Clock::now() + kPatience);
    ASSERT_TRUE(status) << "the program did not end once its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }
}

}  // namespace
}  // namespace tuxia
