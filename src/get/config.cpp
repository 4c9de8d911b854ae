#include "get/config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace tuxia::get {
namespace {

// More than any real configuration; it keeps --config /dev/zero from reading forever.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<bool> TruthOf(std::string_view word) {
  if (word == "true" || word == "yes" || word == "on" || word == "1") return true;
  if (word == "false" || word == "no" || word == "off" || word == "0") return false;
  return {};
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The value without one pair of matching quotes, double or single, around the whole of it, as
// people write values in such files; quotes anywhere else belong to the value.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// One "option = value" line as the command-line argument it stands for.
struct Setting {
  std::string name;  // "--jobs"
  std::string argument;
  std::string error;
};

Setting LineSetting(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {{}, {}, "expected \"option = value\""};
  const std::string_view key = Trimmed(line.substr(0, equals));
  const std::string_view value = Unquoted(Trimmed(line.substr(equals + 1)));
  if (key.empty()) return {{}, {}, "expected \"option = value\""};
  static constexpr std::string_view kCommandLineOnly[] = {"keyword", "config", "no-config", "help",
                                                          "version"};
  if (std::find(std::begin(kCommandLineOnly), std::end(kCommandLineOnly), key) !=
      std::end(kCommandLineOnly)) {
    return {{}, {}, Quoted(key) + " belongs on the command line, not in a configuration file"};
  }
  std::string name = "--" + std::string(key);
  switch (KindOfOption(name)) {
    case OptionKind::kValued:
      return {name, name + "=" + std::string(value), {}};
    case OptionKind::kFlag: {
      const std::optional<bool> on = TruthOf(value);
      if (!on) return {{}, {}, Quoted(key) + " takes true or false, not " + Quoted(value)};
      return {name, *on ? name : "--no-" + std::string(key), {}};
    }
    case OptionKind::kUnknown:
      break;
  }
  return {{}, {}, "unknown option " + Quoted(key)};
}

// The whole file; errno when it cannot be read, EFBIG past kMaxConfigBytes.
int ReadWhole(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno;
  char chunk[4096];
  int error = 0;
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    text.append(chunk, got);
    if (text.size() > kMaxConfigBytes) {
      error = EFBIG;
      break;
    }
  }
  if (error == 0 && std::ferror(file)) error = errno != 0 ? errno : EIO;
  std::fclose(file);
  return error;
}

ParsedOptions Refused(std::string error) { return {{}, std::move(error)}; }

}  // namespace

std::string DefaultConfigPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tuxia/tuxia-get.conf";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.config/tuxia/tuxia-get.conf";
}

ParsedOptions ParseOptionsWithConfig(std::span<const std::string_view> arguments) {
  ParsedOptions commandLine = ParseOptions(arguments);
  if (!commandLine.options) return commandLine;
  const Options& given = *commandLine.options;
  if (given.help || given.version || given.noConfig) return commandLine;
  const bool chosen = !given.config.empty();
  const std::string path = chosen ? given.config : DefaultConfigPath();
  if (path.empty()) return commandLine;
  std::string text;
  if (const int error = ReadWhole(path, text); error != 0) {
    if (error == ENOENT && !chosen) return commandLine;
    return Refused("cannot read " + path + ": " + std::strerror(error));
  }

  std::vector<std::string> fromFile;
  int number = 0;
  // A byte-order mark that some editors put before UTF-8 text is no part of the first line.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  for (std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
       start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string at = path + ":" + std::to_string(number) + ": ";
    const Setting setting = LineSetting(line);
    if (!setting.error.empty()) return Refused(at + setting.error);
    // The line alone, with a stand-in keyword, so that a bad value is blamed on its line.
    const std::string_view alone[] = {setting.argument, "--", "x"};
    if (const ParsedOptions checked = ParseOptions(alone); !checked.options) {
      return Refused(at + checked.error);
    }
    const auto& overriding = commandLine.given;
    if (std::find(overriding.begin(), overriding.end(), setting.name) == overriding.end()) {
      fromFile.push_back(setting.argument);
    }
  }
  std::vector<std::string_view> all(fromFile.begin(), fromFile.end());
  all.insert(all.end(), arguments.begin(), arguments.end());
  ParsedOptions merged = ParseOptions(all);
  // Lines that pass one by one can still clash with each other; no single line is to blame.
  if (!merged.options) merged.error = path + ": " + merged.error;
  return merged;
}

}  // namespace tuxia::get
