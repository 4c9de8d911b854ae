#pragma once
// The command line of tuxia-get, read into plain values.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/downloader.h"
#include "batch/file_name.h"
#include "window/controls.h"

namespace tuxia::get {

struct Options {
  std::string keyword;  // GBK, as 编辑框1 would hold it
  RadioButton category = RadioButton::Element;
  std::vector<int> pages = {1};  // ascending, each once; "2-" runs to kMaxPage
  bool pagesToEnd = false;       // a range without its end runs to the search's last page
  std::string out = ".";
  batch::NameTemplate name;
  bool writeInfo = false;  // a record "<picture's name>.json" beside each picture
  int jobs = 4;
  bool list = false;
  bool json = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  int retries = 2;
  double rate = 0;       // requests a second in all; 0 is unlimited
  int maxWait = 300;     // seconds: the longest pause, a Retry-After's among them
  double limitRate = 0;  // body bytes a second in all; 0 is unlimited
  std::size_t maxMemory = batch::kDefaultMemoryBudget;  // bytes of bodies and pictures in flight
  std::string archive;
  int stopAfterSeen = 0;  // end after this many archived materials in a row; 0 never
  std::string siteHost;   // host[:port][/path] as SiteAddress joins it; empty: the build's host
  std::string config;     // the configuration file to read instead of the default one
  bool noConfig = false;  // read no configuration file
  bool library = true;    // record the pictures in the library and take its copies
  batch::Duplicates duplicates = batch::Duplicates::kCopy;

  bool operator==(const Options&) const = default;
};

using batch::kMaxJobs;
inline constexpr int kMaxPage = 9999;
inline constexpr int kMaxWaitSeconds = 86400;
inline constexpr int kMaxSeenInARow = 1000000;
// The least --rate: one request a day, the longest spacing that pacing keeps.
inline constexpr double kLeastRate =
    1 / std::chrono::duration<double>(batch::kLongestSpacing).count();
// The least --limit-rate: one byte a second.
inline constexpr double kLeastByteRate = 1;
// The least --max-memory: room for a few pictures of the site at once.
inline constexpr std::size_t kMinMemory = std::size_t{1} << 20;

struct ParsedOptions {
  std::optional<Options> options;
  std::string error;  // UTF-8, for the terminal, when `options` is empty
  // The long names of the options given, in order ("--quiet" for -q and --no-quiet too), so
  // that a configuration file can yield to them.
  std::vector<std::string> given = {};
};

// The arguments after the program's name. A keyword that is not UTF-8 or that GBK cannot hold,
// an unknown option, a missing or malformed value or a second keyword is an error. A repeated
// option takes its last value; "--no-json" undoes "--json", and so for every flag that is a
// setting.
[[nodiscard]] ParsedOptions ParseOptions(std::span<const std::string_view> arguments);

enum class OptionKind { kUnknown, kFlag, kValued };

// What the long option `name` ("--jobs") is to ParseOptions; short names and the "--no-" form
// of a flag are kUnknown.
[[nodiscard]] OptionKind KindOfOption(std::string_view name);

// "1-3", "2", "1,4-5", "2-": ascending and without repeats; a range without its end runs to
// kMaxPage, for the walk ends at the first page without materials anyway. Empty for a malformed
// list.
[[nodiscard]] std::vector<int> ParsePages(std::string_view text);
// Whether the page list, a good one, has a range without its end ("2-", "1,5-").
[[nodiscard]] bool RunsToTheEnd(std::string_view pages);

// "200k", "1.5M", "4096": bytes a second, with k, M or G (either case) for 2^10, 2^20 or 2^30;
// empty when it is no such amount above 0.
[[nodiscard]] std::optional<double> ParseByteRate(std::string_view text);
// "512M", "1.5G", "65536k", "1048576": bytes by the rule of ParseByteRate, whole bytes counted;
// empty for anything else or for a size that does not fit.
[[nodiscard]] std::optional<std::size_t> ParseSize(std::string_view text);

// "http://host[:port][/path][/]" → "host[:port][/path]"; empty when it is not such an address.
[[nodiscard]] std::string SiteHostOf(std::string_view url);

[[nodiscard]] std::string UsageText();

}  // namespace tuxia::get
