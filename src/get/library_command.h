#pragma once
// tuxia-library: the library of saved pictures from the command line (find, verify, import,
// forget, stats), from its arguments to its exit status.
#include <span>
#include <string>
#include <string_view>

#include "get/run.h"

namespace tuxia::get {

// The library is the file DefaultLibraryFile names. Exit status as tuxia-get's: 0 done, 1 something
// found wrong (a missing or changed file, a record that could not be written, an unusable
// library), 2 usage.
[[nodiscard]] int RunLibrary(std::span<const std::string_view> arguments, std::string_view version,
                             const Terminal& terminal);

[[nodiscard]] std::string LibraryUsageText();

}  // namespace tuxia::get
