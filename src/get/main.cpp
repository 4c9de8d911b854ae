// tuxia-get: every material of a search saved by the window's own roads. TUXIA_SITE_HOST_VALUE
// is the host of the site this build talks to, TUXIA_VERSION the project's version.
#include <unistd.h>

#include <string_view>
#include <vector>

#include "get/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tuxia::get::Terminal terminal{stdout, stderr, isatty(STDERR_FILENO) == 1};
  return tuxia::get::RunGet(arguments, TUXIA_SITE_HOST_VALUE, TUXIA_VERSION, terminal);
}
