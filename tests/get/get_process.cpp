/*
 * Starts tuxia-get as a forked child, with standard input on /dev/null and standard output and
 * error either on descriptors the setup gives or in files of the run's folder. The child's
 * environment is the test's own, minus any variable that the setup's list names, plus that list.
 * Unless the list names XDG_DATA_HOME, the constructor makes a fresh data folder for the child,
 * and the destructor removes it. Finish polls for the end, kills the child once the limit passes,
 * and gathers the status, the rusage figures and the caught files; it leaves pid_ at -1, so the
 * destructor then kills nothing.
 */
#include "get_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tuxia::test {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Maps a wait status the way a shell reports it: a normal exit gives its own status, and death by
// a signal gives 128 plus the signal, so SIGINT (2) gives 130 and SIGKILL (9) gives 137. Anything
// else gives -1.
int StatusOf(int wait) {
  if (WIFEXITED(wait)) return WEXITSTATUS(wait);
  if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
  return -1;
}

}  // namespace

// A file name stays empty when the setup gives a descriptor, and Finish reads only named files, so
// run.out or run.err stays empty for a given descriptor.
GetProcess::GetProcess(const std::vector<std::string>& arguments, const std::string& folder,
                       const GetSetup& setup)
    : outFile_(setup.out < 0 ? folder + "/.stdout" : ""),
      errFile_(setup.err < 0 ? folder + "/.stderr" : "") {
  const std::string program = setup.program.empty() ? TUXIA_GET : setup.program;
  // The pointers point into `program` and `arguments`, which live until execve in the child;
  // execve takes non-const pointers but does not write through them.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Made before the fork: the child may only make async-signal-safe calls.
  std::vector<std::string> added = setup.environment;
  // A library of its own, unless the test shares one between runs: never the user's, nor one
  // that the test's own environment names.
  const bool sharesLibrary = std::any_of(
      added.begin(), added.end(),
      [](const std::string& variable) { return variable.starts_with("XDG_DATA_HOME="); });
  if (!sharesLibrary) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tuxia-get-data-XXXXXX").string();
    // Open to whoever the child runs as (nobody, in some tests).
    if (mkdtemp(pattern.data()) != nullptr) {
      ownData_ = pattern;
      // mkdtemp makes the folder 0700; the wider mode lets a child that has dropped to another
      // user write there.
      chmod(pattern.c_str(), 0777);
    }
    added.push_back("XDG_DATA_HOME=" + ownData_);
  }
  // Kept as a member, and not changed after this, so the data() pointers that envp takes from it
  // stay valid until execve.
  environment_ = std::move(added);
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view own(*variable);
    const auto replaced = [&](const std::string& given) {
      // Compares the name together with its '=': a given "TZ=UTC-8" drops the inherited "TZ=..."
      // but keeps a "TZA=...".
      return own.starts_with(given.substr(0, given.find('=') + 1));
    };
    if (std::none_of(environment_.begin(), environment_.end(), replaced)) {
      envp.push_back(*variable);
    }
  }
  for (std::string& variable : environment_) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // O_CLOEXEC keeps the parent's own opens out of the program; the dup2 copies on 0, 1 and 2 do
  // not carry the flag, so they stay open across execve.
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = setup.out >= 0
                      ? setup.out
                      : open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = setup.err >= 0
                      ? setup.err
                      : open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    // Exit 126 means the child could not be set up and 127 that execve failed; StatusOf reports
    // either one as it is.
    if (chdir(folder.c_str()) != 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0) {
      _exit(126);
    }
    if (setup.inChild) setup.inChild();
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in);
  // Only the descriptors opened here are closed; a descriptor from the setup stays the caller's.
  if (setup.out < 0) close(out);
  if (setup.err < 0) close(err);
}

// A child that Finish never reaped is killed and waited for here, so none is left behind as a
// zombie; remove_all takes an error_code so that it never throws.
GetProcess::~GetProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!ownData_.empty()) std::filesystem::remove_all(ownData_, ignored);
}

void GetProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

GetRun GetProcess::Finish(std::chrono::milliseconds limit) {
  GetRun run;
  int wait = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t ended = 0;
  // WNOHANG makes wait4 return 0 while the child still runs, so the loop checks the deadline about
  // every 5 ms.
  while (pid_ > 0 && (ended = wait4(pid_, &wait, WNOHANG, &usage)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Past the deadline the child is killed and waited for without WNOHANG; its status is then 137.
  if (pid_ > 0 && ended == 0) {
    run.ended = false;
    kill(pid_, SIGKILL);
    ended = wait4(pid_, &wait, 0, &usage);
  }
  // When wait4 fails, status, memory and CPU time keep their defaults.
  if (ended == pid_) {
    run.status = StatusOf(wait);
    // On Linux ru_maxrss is in KiB.
    run.peakKiB = usage.ru_maxrss;
    const auto seconds = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  pid_ = -1;
  if (!outFile_.empty()) run.out = Contents(outFile_);
  if (!errFile_.empty()) run.err = Contents(errFile_);
  return run;
}

GetRun RunGet(const std::vector<std::string>& arguments, const std::string& folder,
              const GetSetup& setup) {
  return GetProcess(arguments, folder, setup).Finish();
}

}  // namespace tuxia::test
