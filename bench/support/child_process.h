#pragma once
// Child processes for the benchmarks that time whole programs: started with posix_spawn, their
// standard output read line by line, ended by their own pid. Also the median of a list.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace tuxia::bench {

class ChildProcess {
 public:
  // Starts `arguments` (the program first) with `extraEnvironment` ("NAME=value") added to ours.
  explicit ChildProcess(std::vector<std::string> arguments,
                        const std::vector<std::string>& extraEnvironment = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    started_ = std::chrono::steady_clock::now();
    const bool spawned = posix_spawn(&pid_, arguments[0].c_str(), &actions, nullptr,
                                     Pointers(arguments).data(), Pointers(environment).data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output_ = fdopen(pipeFds[0], "r");
    if (!spawned) pid_ = -1;
  }
  ~ChildProcess() {
    End();
    if (output_) std::fclose(output_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0 && output_; }
  [[nodiscard]] pid_t Pid() const { return pid_; }
  // Milliseconds since the start.
  [[nodiscard]] double ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_)
        .count();
  }
  // The next line of its output without the newline; empty at its end.
  std::string ReadLine() {
    std::string line;
    for (int c; output_ && (c = std::fgetc(output_)) != EOF && c != '\n';) line += char(c);
    return line;
  }
  // Its resident memory in KiB now (VmRSS), 0 when it cannot be read.
  [[nodiscard]] long ResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string word; status >> word;) {
      if (word == "VmRSS:") {
        long kib = 0;
        status >> kib;
        return kib;
      }
    }
    return 0;
  }
  // Ends it with SIGTERM, and reaps it; its exit status, -1 when it did not start.
  int End() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    return Wait();
  }
  // Waits for it to end by itself.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::chrono::steady_clock::time_point started_;
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace tuxia::bench
