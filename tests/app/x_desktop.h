#pragma once
// The window under a real window manager, for tests that run the program as a child process: an
// X server and openbox of the test's own, and the child processes themselves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tuxia::test {

using Clock = std::chrono::steady_clock;

// Generous, for two shared cores that other builds keep busy.
inline constexpr auto kPatience = std::chrono::seconds(60);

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

// An X server on a display number it picks itself, its screen `screen` (width x height x depth),
// and openbox on it with `configuration`.
struct Desktop {
  explicit Desktop(const std::string& configuration, const std::string& screen = "1024x768x24")
      : server({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, {}) {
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
// Tells a probe to close its window and waits for the program's end: empty when it ended with
// status 0, otherwise what went wrong.
inline std::string CloseAndEnd(Child& program) {
  if (!program.Write("close\n")) return "the program no longer reads its commands";
  const std::optional<int> status = program.WaitEnd(Clock::now() + kPatience);
  if (!status) return "the program did not end once its window was closed";
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return "wait status " + std::to_string(*status);
  }
  return {};
}

inline std::string OpenboxConfiguration(int points) {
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

}  // namespace tuxia::test
