#pragma once
// tuxia-get from its arguments to its exit status.
#include <cstdio>
#include <span>
#include <string_view>

namespace tuxia::get {

struct Terminal {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool errIsTerminal = false;
};

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailures = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// `defaultHost` is the build's site host, `version` the program's version. Ctrl-C (SIGINT) ends
// the process from a thread of its own: writes in progress finish, nothing new starts, the
// summary is printed and the status is 130; a second Ctrl-C ends it at once. A closed standard
// output ends it quietly with the status of SIGPIPE; any other failed write to standard output,
// and a write of a picture that every later one would repeat (no permission, no space), with the
// system's reason, the summary and 1.
[[nodiscard]] int RunGet(std::span<const std::string_view> arguments, std::string_view defaultHost,
                         std::string_view version, const Terminal& terminal);

}  // namespace tuxia::get
