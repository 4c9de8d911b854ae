// A body without end is cut at the limit, and the memory of the fetch stays near the limit: the
// fetch runs in a child process (peak_memory_probe) whose peak resident memory it reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "local_servers.h"
#include "net/exchange.h"

extern char** environ;

namespace tuxia {
namespace {

struct Probe {
  std::size_t size = 0;
  int cut = -1;
  long peakKib = -1;
};

Probe RunProbe(const std::string& mode, const std::string& url) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::string program = TUXIA_PEAK_MEMORY_PROBE;
  char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), const_cast<char*>(url.c_str()),
                  nullptr};
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(output[0]);
  if (spawned) waitpid(pid, nullptr, 0);
  Probe probe;
  std::sscanf(text.c_str(), "%zu %d %ld", &probe.size, &probe.cut, &probe.peakKib);
  return probe;
}

TEST(PeakMemory, AnEndlessBodyIsCutAtTheLimitWithinAQuarterMoreMemory) {
  // The head comes with a start of the body whose size is no power of two, as the first read
  // of a real body seldom is: buffers that double from it pass the limit by almost the limit.
  test::ScriptedServer server({test::ScriptedReply{
      .bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" +
               std::string(1000, 'x'),
      .endless = true}});
  const long limitKib = static_cast<long>(kMaxBodyBytes >> 10);
  const struct {
    const char* mode;
    std::size_t size;  // kept
  } cases[] = {
      {"page", kMaxBodyBytes},
      // Handed out twice, as bytes and as text: each half the limit.
      {"bytes", kMaxBodyBytes / 2},
      {"picture", kMaxBodyBytes},
  };
  for (const auto& c : cases) {
    const Probe probe = RunProbe(c.mode, server.Url("/endless"));
    EXPECT_EQ(probe.size, c.size) << c.mode;
    if (c.mode != std::string("picture")) {
      EXPECT_EQ(probe.cut, 1) << c.mode;
    }
    EXPECT_GT(probe.peakKib, 0) << c.mode;
    EXPECT_LT(probe.peakKib, limitKib * 5 / 4)
        << c.mode << ": peak " << (probe.peakKib >> 10) << " MiB";
  }
}

}  // namespace
}  // namespace tuxia
