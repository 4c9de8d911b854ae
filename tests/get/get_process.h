#pragma once
// tuxia-get run as a child process, as a user runs it, with its output caught in files.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tuxia::test {

struct GetRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // what it wrote there, unless the setup gave it another standard output
  std::string err;
  bool ended = true;      // false: it had not ended in the time given, and was killed
  long peakKiB = 0;       // the most memory it was resident in at once
  double cpuSeconds = 0;  // the processor time it took, in user and system mode
};

// How the child differs from a plain run.
struct GetSetup {
  int out = -1;  // standard output, when not a file to catch it in
  int err = -1;  // standard error, likewise
  // Run in the child just before it becomes tuxia-get; async-signal-safe calls only.
  std::function<void()> inChild;
  // The program, when not the build's tuxia-get (a copy of it elsewhere).
  std::string program = {};
  // Variables set for the child besides the test's own environment, like "TZ=UTC-8". Without
  // an XDG_DATA_HOME here the child gets a data folder (and so a library) of its own.
  std::vector<std::string> environment = {};
};

class GetProcess {
 public:
  // Starts tuxia-get with `arguments` in `folder` (its current folder, which also holds the
  // caught output).
  GetProcess(const std::vector<std::string>& arguments, const std::string& folder,
             const GetSetup& setup = {});
  ~GetProcess();
  GetProcess(const GetProcess&) = delete;
  GetProcess& operator=(const GetProcess&) = delete;

  void Signal(int signal) const;
  [[nodiscard]] pid_t Pid() const { return pid_; }
  // Waits for the end, or kills it once `limit` has passed.
  GetRun Finish(std::chrono::milliseconds limit = std::chrono::hours(1));

 private:
  pid_t pid_ = -1;
  std::string outFile_;
  std::string errFile_;
  std::string ownData_;  // the child's data folder, made for it; removed with the object
  std::vector<std::string> environment_;  // set for the child besides the test's own
};

[[nodiscard]] GetRun RunGet(const std::vector<std::string>& arguments, const std::string& folder,
                            const GetSetup& setup = {});

}  // namespace tuxia::test
