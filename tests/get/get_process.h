#pragma once
// tuxia-get run as a child process, as a user runs it, with its output caught in files.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tuxia::test {

struct GetRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

class GetProcess {
 public:
  // Starts tuxia-get with `arguments` in `folder` (its current folder, which also holds the
  // caught output).
  GetProcess(const std::vector<std::string>& arguments, const std::string& folder);
  ~GetProcess();
  GetProcess(const GetProcess&) = delete;
  GetProcess& operator=(const GetProcess&) = delete;

  void Signal(int signal) const;
  // Waits for the end.
  GetRun Finish();

 private:
  pid_t pid_ = -1;
  std::string outFile_;
  std::string errFile_;
};

[[nodiscard]] GetRun RunGet(const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace tuxia::test
