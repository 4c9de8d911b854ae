// The built program started as a user might start it, with arguments it has no use for: it reads
// none of them, so none can stop it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tuxia {
namespace {

// Whether the process maps a library whose path holds `name`.
bool Maps(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const std::string text{std::istreambuf_iterator<char>(maps), {}};
  return text.find(name) != std::string::npos;
}

struct ChildRun {
  bool started = false;
  bool up = false;  // the offscreen platform plugin was mapped before the program ended
  int status = 0;   // the wait status
};

// Starts `program` with `arguments` on the offscreen platform, waits until its window system is
// up and then ends it with SIGTERM, or until it ends by itself.
ChildRun RunUntilUp(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string platform = "QT_QPA_PLATFORM=offscreen";
  char* environment[] = {platform.data(), nullptr};
  ChildRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environment) != 0) {
    return run;
  }
  run.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &run.status, WNOHANG) == 0) {
    run.up = Maps(pid, "libqoffscreen");
    if (run.up || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGTERM);
      waitpid(pid, &run.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return run;
}

TEST(CommandLine, ArgumentsForTheWindowSystemAreNotRead) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-platform", "nosuchplatform"},
      {"-platform", "xcb", "-display", ":nosuchdisplay"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string shown = "tuxia-demo";
    for (const std::string& argument : arguments) shown += " " + argument;
    SCOPED_TRACE(shown);
    const ChildRun run = RunUntilUp(TUXIA_DEMO_PROGRAM, arguments);
    ASSERT_TRUE(run.started);
    if (WIFSIGNALED(run.status)) {
      EXPECT_EQ(WTERMSIG(run.status), SIGTERM) << "ended by signal " << WTERMSIG(run.status);
    } else {
      ADD_FAILURE() << "ended by itself with status " << WEXITSTATUS(run.status);
    }
    EXPECT_TRUE(run.up) << "the offscreen platform never came up";
  }
}

// The first line the program writes on its standard output when started with `environment` on
// the offscreen platform, read until it ends the line or 60 seconds pass; then it is ended.
std::string FirstLineOfOutput(std::vector<std::string> environment) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = TUXIA_DEMO_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd output{pipeFds[0], POLLIN, 0};
  while (spawned && std::chrono::steady_clock::now() < deadline && poll(&output, 1, 100) >= 0) {
    char byte = 0;
    if ((output.revents & (POLLIN | POLLHUP)) == 0) continue;
    if (read(pipeFds[0], &byte, 1) != 1 || byte == '\n') break;
    line += byte;
  }
  close(pipeFds[0]);
  if (spawned) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return line;
}

TEST(CommandLine, MarksTheFirstExposureOfItsWindowWhenAsked) {
  const std::string line = FirstLineOfOutput({"TUXIA_EXPOSED_MARK=1"});
  // "exposed" and the process's CPU time in microseconds so far, some milliseconds at least.
  ASSERT_TRUE(line.starts_with("exposed ")) << line;
  EXPECT_GT(std::stoll(line.substr(8)), 1000) << line;
}

}  // namespace
}  // namespace tuxia
