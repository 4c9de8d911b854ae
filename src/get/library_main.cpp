// tuxia-library: the library of the pictures that tuxia and tuxia-get saved. TUXIA_VERSION is the
// project's version.
#include <unistd.h>

#include <string_view>
#include <vector>

#include "get/library_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tuxia::get::Terminal terminal{stdout, stderr, isatty(STDERR_FILENO) == 1};
  return tuxia::get::RunLibrary(arguments, TUXIA_VERSION, terminal);
}
