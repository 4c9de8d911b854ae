// The built program started where no window system can be reached: it says how to start it and
// ends with exit status 1, instead of Qt's abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tuxia {
namespace {

// ended stays false if the pipe or spawn fails, or if the program had to be killed at the
// deadline.
struct Ended {
  bool ended = false;
  int status = 0;  // the wait status
  std::string err;
};

// Runs the program with exactly `environment` and reads its standard error to the end; a program
// still running after 60 seconds is ended.
Ended RunProgram(std::vector<std::string> environment) {
  Ended run;
  int err[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the copy made by dup2 onto standard
  // error survives the exec.
  if (pipe2(err, O_CLOEXEC) != 0) return run;
  std::vector<char*> envp;
  // envp points into the by-value `environment` strings, which outlive the spawn.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = TUXIA_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that reading sees end of file once the child and any
  // processes inheriting its standard error have exited.
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd ready{err[0], POLLIN, 0};
  while (spawned && std::chrono::steady_clock::now() < deadline && poll(&ready, 1, 100) >= 0) {
    // POLLHUP is accepted too, so the final read returns 0 and ends the loop.
    if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[4096];
    const ssize_t got = read(err[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.err.append(buffer, static_cast<std::size_t>(got));
  }
  close(err[0]);
  if (!spawned) return run;
  // Polls the child every 10 ms without blocking. Past the 60-second deadline it kills the child
  // and reaps it, leaving ended false.
  while (!(run.ended = waitpid(pid, &run.status, WNOHANG) == pid) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
  }
  return run;
}

TEST(NoDisplay, TheProgramSaysHowToStartItAndEndsWithStatusOne) {
  const struct {
    const char* what;
    std::vector<std::string> environment;
    const char* reason;
  } cases[] = {
      {"an empty environment", {}, "there is no display (DISPLAY and WAYLAND_DISPLAY are empty)"},
      {"an X display with no server",
       {"DISPLAY=:4093"},
       "no window system could be reached (DISPLAY=:4093)"},
      {"a Wayland display with no compositor",
       {"WAYLAND_DISPLAY=tuxia-no-compositor", "XDG_RUNTIME_DIR=/nonexistent",
        "QT_QPA_PLATFORM=wayland"},
       "no window system could be reached (WAYLAND_DISPLAY=tuxia-no-compositor, "
       "QT_QPA_PLATFORM=wayland)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ended run = RunProgram(c.environment);
    ASSERT_TRUE(run.ended) << "still running after 60 seconds";
    // A child ended by a signal, such as an abort, fails here and shows which signal ended it.
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n"
                                       << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.err.find("tuxia: cannot show its window: " + std::string(c.reason) + ".\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("\n  xvfb-run -a tuxia\n"), std::string::npos) << run.err;
    // The absence of this Qt text shows the program stopped before Qt's own platform failure path.
    EXPECT_EQ(run.err.find("Reinstalling the application"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tuxia
