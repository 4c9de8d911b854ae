#pragma once
// The configuration file of tuxia-get: "option = value" lines with the long options' names, read
// as if their options stood before the command line's, which win.
#include <span>
#include <string>
#include <string_view>

#include "get/options.h"

namespace tuxia::get {

// $XDG_CONFIG_HOME/tuxia/tuxia-get.conf, or $HOME/.config/tuxia/tuxia-get.conf when
// XDG_CONFIG_HOME is unset, empty or not absolute; empty when HOME is unset or empty too.
[[nodiscard]] std::string DefaultConfigPath();

// The options of a run: the default configuration file's lines (or --config's, or none with
// --no-config), then `arguments`. An option that `arguments` give replaces the file's. A file
// line that ParseOptions refuses, or that is no "option = value", is the error
// "FILE:LINE: ..."; a missing default file is no error, a missing --config file is. The command
// line is judged first and alone: its own errors, --help and --version read no file.
[[nodiscard]] ParsedOptions ParseOptionsWithConfig(std::span<const std::string_view> arguments);

}  // namespace tuxia::get
