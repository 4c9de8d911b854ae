#include "get_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tuxia::test {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int StatusOf(int wait) {
  if (WIFEXITED(wait)) return WEXITSTATUS(wait);
  if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
  return -1;
}

}  // namespace

GetProcess::GetProcess(const std::vector<std::string>& arguments, const std::string& folder)
    : outFile_(folder + "/.stdout"), errFile_(folder + "/.stderr") {
  std::vector<char*> argv{const_cast<char*>(TUXIA_GET)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&pid_, TUXIA_GET, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

GetProcess::~GetProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void GetProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

GetRun GetProcess::Finish() {
  GetRun run;
  int wait = 0;
  if (pid_ > 0 && waitpid(pid_, &wait, 0) == pid_) run.status = StatusOf(wait);
  pid_ = -1;
  run.out = Contents(outFile_);
  run.err = Contents(errFile_);
  return run;
}

GetRun RunGet(const std::vector<std::string>& arguments, const std::string& folder) {
  return GetProcess(arguments, folder).Finish();
}

}  // namespace tuxia::test
