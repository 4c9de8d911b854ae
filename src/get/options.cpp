/*
 * Turns the argument list of tuxia-get into an Options value, or into a UTF-8 error text with no
 * options. ParseOptions reads the arguments once. Bare words become the single keyword. Names
 * listed by TakesValue take their value after "=" or from the next argument, and Apply checks each
 * value with the small parsers below; any other name goes to ApplyFlag. The long name of each
 * option that is accepted is added to `given`, in order. After the loop, --help or --version
 * returns at once; otherwise the keyword must be non-empty and must convert to GBK and back
 * unchanged.
 */
#include "get/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "text/codepage.h"

namespace tuxia::get {
namespace {

// The whole text as a number; empty when anything else is in it.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
  // std::from_chars takes as much as it can read, so comparing `end` with the end of the text
  // refuses trailing text: "4x" and "8 " give nothing, and so do a leading "+" or a leading space.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// Both bounds are inclusive: IntegerIn("16", 1, 16) gives 16, and IntegerIn("17", 1, 16) gives
// nothing.
std::optional<int> IntegerIn(std::string_view text, int low, int high) {
  const auto value = WholeNumber<int>(text);
  if (!value || *value < low || *value > high) return {};
  return value;
}

// For a double, from_chars also reads "inf", "nan" and forms like "1e3"; the isfinite test refuses
// the first two, and "0" or "-1" fail the test for a positive value.
std::optional<double> RateOf(std::string_view text) {
  const auto value = WholeNumber<double>(text);
  if (!value || !std::isfinite(*value) || *value <= 0) return {};
  return value;
}

// Names must match exactly, English or Chinese, and case counts: "Element" is refused.
std::optional<RadioButton> CategoryOf(std::string_view name) {
  if (name == "element" || name == "元素") return RadioButton::Element;
  if (name == "background" || name == "背景") return RadioButton::Background;
  if (name == "wordart" || name == "艺术字") return RadioButton::WordArt;
  return {};
}

// Only these four exact lowercase words are accepted.
std::optional<batch::Duplicates> DuplicatesOf(std::string_view name) {
  if (name == "copy") return batch::Duplicates::kCopy;
  if (name == "link") return batch::Duplicates::kLink;
  if (name == "skip") return batch::Duplicates::kSkip;
  if (name == "download") return batch::Duplicates::kDownload;
  return {};
}

// GBK for the keyword typed as UTF-8; empty when a character has no GBK form.
std::optional<std::string> GbkKeyword(std::string_view utf8) {
  // The round trip is compared, not the conversion alone, so any text whose GBK form does not turn
  // back into the same UTF-8 bytes is refused.
  std::string gbk = Utf8ToGbk(utf8);
  if (GbkToUtf8(gbk) != utf8) return {};
  return gbk;
}

// Every name in this table is sent to Apply, and every other name is treated as a flag or as
// unknown. A new valued option needs an entry here and a branch in Apply, because Apply returns no
// error for a name it has no branch for.
bool TakesValue(std::string_view name) {
  static constexpr std::string_view kValued[] = {
      "--category",   "--pages",           "--out",        "--name",    "--jobs", "--retries",
      "--rate",       "--max-wait",        "--limit-rate", "--archive", "--site", "--config",
      "--max-memory", "--stop-after-seen", "--duplicates"};
  return std::find(std::begin(kValued), std::end(kValued), name) != std::end(kValued);
}

// Applies one valued option; the error text, empty when the value is good.
std::string Apply(std::string_view name, std::string_view value, Options& options) {
  // Built once and appended to the error texts below; for the value 17 it reads ` "17"`.
  const std::string quoted = " \"" + std::string(value) + "\"";
  if (name == "--category") {
    const auto category = CategoryOf(value);
    if (!category) return "unknown category" + quoted + " (element, background or wordart)";
    options.category = *category;
  } else if (name == "--pages") {
    // The list is stored before the check; on an error ParseOptions drops the whole Options
    // anyway.
    options.pages = ParsePages(value);
    if (options.pages.empty()) return "bad page list" + quoted + " (like 1-3, 2 or 1,4-5)";
    // Called only after ParsePages has accepted the list, because RunsToTheEnd relies on the list
    // being well formed.
    options.pagesToEnd = RunsToTheEnd(value);
  } else if (name == "--out") {
    if (value.empty()) return "--out needs a folder";
    options.out = std::string(value);
    while (options.out.size() > 1 && options.out.back() == '/') options.out.pop_back();
  } else if (name == "--name") {
    std::string error;
    auto parsed = batch::NameTemplate::Parse(value, &error);
    if (!parsed) return "--name" + quoted + ": " + error;
    options.name = std::move(*parsed);
  } else if (name == "--jobs") {
    const auto jobs = IntegerIn(value, 1, kMaxJobs);
    if (!jobs) return "--jobs takes a number from 1 to 16, not" + quoted;
    options.jobs = *jobs;
  } else if (name == "--retries") {
    const auto retries = IntegerIn(value, 0, 100);
    if (!retries) return "--retries takes a number from 0 to 100, not" + quoted;
    options.retries = *retries;
  } else if (name == "--rate") {
    const auto rate = RateOf(value);
    // kLeastRate is one request per kLongestSpacing, so a rate small enough to need a longer
    // spacing is refused.
    if (!rate || *rate < kLeastRate) {
      return "--rate takes a number of requests a second, at least one a day (0.0000116), "
             "not" +
             quoted;
    }
    options.rate = *rate;
  } else if (name == "--max-wait") {
    const auto seconds = IntegerIn(value, 0, kMaxWaitSeconds);
    if (!seconds) return "--max-wait takes a number of seconds from 0 to 86400, not" + quoted;
    options.maxWait = *seconds;
  } else if (name == "--limit-rate") {
    // "200k" gives 204800; "0.5" passes ParseByteRate but is below kLeastByteRate and is refused.
    const auto bytes = ParseByteRate(value);
    if (!bytes || *bytes < kLeastByteRate) {
      return "--limit-rate takes bytes a second, at least 1, like 200k or 1.5M, not" + quoted;
    }
    options.limitRate = *bytes;
  } else if (name == "--stop-after-seen") {
    const auto count = IntegerIn(value, 1, kMaxSeenInARow);
    if (!count) return "--stop-after-seen takes a number from 1 to 1000000, not" + quoted;
    options.stopAfterSeen = *count;
  } else if (name == "--max-memory") {
    // kMinMemory is 2^20 bytes, so "1M" is accepted and "1023k" is refused.
    const auto bytes = ParseSize(value);
    if (!bytes || *bytes < kMinMemory) {
      return "--max-memory takes a size of at least 1M, like 512M or 2G, not" + quoted;
    }
    options.maxMemory = *bytes;
  } else if (name == "--archive") {
    if (value.empty()) return "--archive needs a file";
    options.archive = std::string(value);
  } else if (name == "--site") {
    // SiteHostOf returns an empty string for any address it does not accept, and that empty result
    // is the error signal here.
    options.siteHost = SiteHostOf(value);
    if (options.siteHost.empty())
      return "--site takes an address like http://example.com," + quoted;
  } else if (name == "--duplicates") {
    const auto duplicates = DuplicatesOf(value);
    if (!duplicates) return "--duplicates takes copy, link, skip or download, not" + quoted;
    options.duplicates = *duplicates;
  } else if (name == "--config") {
    if (value.empty()) return "--config needs a file";
    options.config = std::string(value);
  }
  // Success, including for a name that matched no branch, which then leaves Options unchanged.
  return {};
}

// Only -q and -h have short forms. The expansion happens before the table lookups, so "-q" is
// recorded in `given` as "--quiet".
std::string_view LongName(std::string_view name) {
  if (name == "-q") return "--quiet";
  if (name == "-h") return "--help";
  return name;
}

// The setting that a flag turns on and its "--no-" form turns off, so that the command line can
// undo what a configuration file turns on.
bool* SettingOf(std::string_view name, Options& options) {
  if (name == "--list") return &options.list;
  if (name == "--json") return &options.json;
  if (name == "--quiet") return &options.quiet;
  if (name == "--write-info") return &options.writeInfo;
  if (name == "--library") return &options.library;
  return nullptr;
}

// Applies one flag; the long name of the flag it set ("--json" for --no-json), empty when `name`
// is no flag.
std::string ApplyFlag(std::string_view name, Options& options) {
  // The exact name is tried first. Only when it is not a setting is the "--no-" prefix removed and
  // tried: "--no-json" becomes "--json", json is set to false, and "--json" is returned.
  if (bool* setting = SettingOf(name, options)) {
    *setting = true;
    return std::string(name);
  }
  // A name without the prefix gives an empty string, which SettingOf never matches. "--no-no-json"
  // gives "--no-json", which is not a setting either and falls through to unknown.
  const std::string undone = name.starts_with("--no-") ? "--" + std::string(name.substr(5)) : "";
  if (bool* setting = SettingOf(undone, options)) {
    *setting = false;
    return undone;
  }
  // These three only turn something on and have no "--no-" form. "--no-config" is matched whole
  // here, since "--config" is not a setting.
  if (name == "--help") {
    options.help = true;
  } else if (name == "--version") {
    options.version = true;
  } else if (name == "--no-config") {
    options.noConfig = true;
  } else {
    return {};
  }
  return std::string(name);
}

}  // namespace

// Splits the text at commas. Each part is "N", "N-M" or "N-", with 1 <= N <= M <= kMaxPage.
// Example: "3,1-3,5" gives {1,2,3,5}, because the std::set sorts the pages and drops repeats. "",
// "1,", "-3", "3-1" and "1-2-3" all give an empty result.
std::vector<int> ParsePages(std::string_view text) {
  std::set<int> pages;
  std::size_t start = 0;
  for (;;) {
    // find returns npos when no comma is left; the min turns that into text.size(), so the last
    // part runs to the end.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view part = text.substr(start, comma - start);
    const std::size_t dash = part.find('-');
    // Without a dash, substr(0, npos) is the whole part, so "2" gives first = last = 2.
    const auto first = IntegerIn(part.substr(0, dash), 1, kMaxPage);
    std::optional<int> last = first;
    if (dash != std::string_view::npos) {
      const std::string_view end = part.substr(dash + 1);
      // "2-" gives 2 to 9999, which fills in 9998 pages.
      last = end.empty() ? kMaxPage : IntegerIn(end, 1, kMaxPage);
    }
    if (!first || !last || *last < *first) return {};
    // The loop cannot overflow, because last is at most kMaxPage.
    for (int page = *first; page <= *last; ++page) pages.insert(page);
    // A comma at the very end leaves one more, empty part, and that part fails the test above.
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return {pages.begin(), pages.end()};
}

// Example: "1,5-" becomes "1,5-,", which contains "-,", so the result is true. "1-3" becomes
// "1-3,", which does not, so the result is false.
bool RunsToTheEnd(std::string_view pages) {
  // In a good list a dash ends a part only where a range has no end.
  return (std::string(pages) + ",").find("-,") != std::string::npos;
}

std::optional<double> ParseByteRate(std::string_view text) {
  // One rule for every amount of bytes the options take: k, M and G (either case) for 2^10,
  // 2^20 and 2^30.
  int shift = 0;
  if (!text.empty()) {
    // OR-ing with 0x20 lowercases an ASCII letter ('M' 0x4D becomes 'm' 0x6D). Digits and '.'
    // already have that bit set and stay as they are, so only k, m and g in either case match.
    const std::size_t unit = std::string_view("kmg").find(static_cast<char>(text.back() | 0x20));
    if (unit != std::string_view::npos) {
      // The index 0, 1 or 2 gives a shift of 10, 20 or 30: "1.5M" is 1.5 × 2^20 = 1572864.
      shift = 10 * static_cast<int>(unit + 1);
      // A lone "k" leaves empty text, which RateOf refuses.
      text.remove_suffix(1);
    }
  }
  const auto value = RateOf(text);
  // ldexp can overflow to infinity for a huge number such as "1e308G"; that case is refused
  // instead of returning inf.
  if (!value || !std::isfinite(std::ldexp(*value, shift))) return {};
  return std::ldexp(*value, shift);
}

std::optional<std::size_t> ParseSize(std::string_view text) {
  const auto bytes = ParseByteRate(text);
  // Below 2^64 exactly: the largest double under it converts without overflow.
  if (!bytes || *bytes >= std::ldexp(1.0, std::numeric_limits<std::size_t>::digits)) return {};
  // The cast drops fractions of a byte: "1000.7" gives 1000, and "0.5" gives 0, which Apply then
  // refuses as below kMinMemory.
  return static_cast<std::size_t>(*bytes);
}

std::string SiteHostOf(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.substr(0, kScheme.size()) != kScheme) return {};
  std::string_view host = url.substr(kScheme.size());
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  if (host.empty() || host.front() == '/') return {};
  for (const unsigned char c : host) {
    // Refuses control characters, space, DEL and every non-ASCII byte, as well as '?', '#', '@'
    // and '\\'.
    if (c <= ' ' || c >= 0x7F || c == '?' || c == '#' || c == '@' || c == '\\') return {};
  }
  return std::string(host);
}

ParsedOptions ParseOptions(std::span<const std::string_view> arguments) {
  Options options;
  std::vector<std::string> given;
  std::optional<std::string_view> keyword;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // After "--", a lone "-" or any word without a leading dash is a keyword. Only one is allowed:
    // "a -- -b" is an error about "-b".
    if (optionsEnd || argument == "-" || !argument.starts_with("-")) {
      if (keyword) return {{}, "more than one keyword: \"" + std::string(argument) + "\""};
      keyword = argument;
      continue;
    }
    if (argument == "--") {
      optionsEnd = true;
      continue;
    }
    // The split is at the first '=', so "--name=a=b" has the name "--name" and the value "a=b".
    // "--out=" gives an empty value, which Apply refuses.
    const std::size_t equals = argument.find('=');
    const std::string_view name = LongName(argument.substr(0, equals));
    if (TakesValue(name)) {
      std::string_view value;
      if (equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken as the value even when it starts with a dash: "--out --json"
        // makes "--json" the folder.
        value = arguments[++i];
      } else {
        return {{}, std::string(name) + " needs a value"};
      }
      std::string error = Apply(name, value, options);
      if (!error.empty()) return {{}, std::move(error)};
      // A repeated option appears in `given` once per use, while its value in Options is the last
      // one given.
      given.emplace_back(name);
    } else if (std::string flag = equals == std::string_view::npos ? ApplyFlag(name, options) : "";
               !flag.empty()) {
      given.push_back(std::move(flag));
    } else {
      return {{}, "unknown option \"" + std::string(argument) + "\""};
    }
  }
  // Returned before the keyword checks, so "--help" alone succeeds with an empty keyword.
  if (options.help || options.version) return {options, {}, std::move(given)};
  // An empty argument ("") counts as a keyword but is refused here.
  if (!keyword || keyword->empty()) return {{}, "no keyword given"};
  const auto gbk = GbkKeyword(*keyword);
  if (!gbk) return {{}, "the keyword \"" + std::string(*keyword) + "\" cannot be written in GBK"};
  // The keyword is kept in GBK; the error texts above quote it as it was typed.
  options.keyword = *gbk;
  return {options, {}, std::move(given)};
}

// ApplyFlag runs on a throwaway Options, so classifying a name changes nothing. A name counts as a
// flag only when ApplyFlag returns that same name: "--json" does, "--no-json" returns "--json" and
// so is unknown, and "--no-config" returns itself and so is a flag.
OptionKind KindOfOption(std::string_view name) {
  if (TakesValue(name)) return OptionKind::kValued;
  Options scratch;
  return ApplyFlag(name, scratch) == name ? OptionKind::kFlag : OptionKind::kUnknown;
}

// The limits and defaults in this text (16, 86400, 300, 512M) are written out as literals, as are
// those in Apply's error texts, so changing a constant means editing this text as well.
std::string UsageText() {
  return "usage: tuxia-get [options] KEYWORD\n"
         "Saves the picture of every material that a search of the material site lists,\n"
         "each under the MD5 of its bytes with \".png\" as the window's 下载 does, or\n"
         "under the name that --name makes.\n"
         "\n"
         "  --category C   element, background or wordart (元素, 背景, 艺术字); default element\n"
         "  --pages P      listing pages, like 1-3, 2, 1,4-5 or 2- (to the search's end);\n"
         "                 default 1. The first page without materials ends the walk, and\n"
         "                 so does one that lists only materials of earlier pages; a page\n"
         "                 that fails ends a walk to the search's end, three failing in a\n"
         "                 row end any other\n"
         "  --out DIR      folder for the pictures (made when missing); default the current one\n"
         "  --name TEMPLATE\n"
         "                 the file's name under --out, made of text and the fields {md5},\n"
         "                 {ext} (png, jpg, gif, webp or bmp, from the bytes), {id} (the\n"
         "                 material's number), {title}, {keyword}, {category}, {page} and\n"
         "                 {row}; \"/\" makes folders, {{ and }} are braces. Default\n"
         "                 {md5}.png; another picture under a name already taken gets\n"
         "                 \" (2)\" before the extension, and nothing is overwritten\n"
         "  --write-info   a record <file name>.json beside each picture saved, and beside\n"
         "                 one present that has none: keyword, category, page, row, title,\n"
         "                 addresses, MD5, size in bytes and pixels, content type and the\n"
         "                 time of the fetch\n"
         "  --jobs N       materials fetched at once, 1 to 16; default 4\n"
         "  --list         print page, row, title and material address; download nothing\n"
         "  --json         one JSON object per line on standard output for every material\n"
         "  --retries N    tries again after a transport error, 429 or 5xx; default 2. A 429\n"
         "                 or 503 is tried again after the wait its Retry-After asks for,\n"
         "                 others after a random pause below 0.5 s, 1 s, 2 s...\n"
         "  --max-wait S   the longest pause in seconds; a site that asks for a longer one\n"
         "                 fails the material; default 300\n"
         "  --rate R       at most R requests a second in all, R at least one a day\n"
         "                 (0.0000116); a smaller R is refused; default unlimited\n"
         "  --limit-rate B at most B bytes a second in all, like 200k or 1.5M (k, M, G:\n"
         "                 KiB, MiB, GiB), B at least 1; a smaller B is refused; default\n"
         "                 unlimited\n"
         "  --max-memory S memory for pictures in flight, like 512M or 2G (k, M, G); a\n"
         "                 download waits for room; default 512M\n"
         "  --archive FILE skip the materials listed in FILE, add each one saved, present,\n"
         "                 copied from the library or left in it (the library is kept too)\n"
         "  --stop-after-seen N\n"
         "                 end the run after N materials in a row that the archive holds\n"
         "  --duplicates D what becomes of a material whose picture the library holds intact\n"
         "                 at another path, found before any request for it: copy (a copy\n"
         "                 under its name, a reflink where the file system makes one), link\n"
         "                 (a hard link; a copy across file systems), skip (nothing placed,\n"
         "                 reported as in the library) or download (fetched); default copy\n"
         "  --no-library   neither record the pictures in the library nor take its copies.\n"
         "                 The library, $XDG_DATA_HOME/tuxia/library.sqlite3 (by default\n"
         "                 ~/.local/share/tuxia/library.sqlite3), records every picture\n"
         "                 saved or present; one it cannot record is still saved\n"
         "  --site URL     the site's root, like http://127.0.0.1:8710\n"
         "  --quiet        no progress line and no summary\n"
         "  --no-list, --no-json, --no-quiet, --no-write-info, --library\n"
         "                 turn the flag off again (one that the configuration file set);\n"
         "                 --library turns it on again after library = false\n"
         "  --config FILE  read FILE instead of the default configuration file\n"
         "  --no-config    read no configuration file\n"
         "  --help         this text\n"
         "  --version      the program's version\n"
         "\n"
         "Configuration file: $XDG_CONFIG_HOME/tuxia/tuxia-get.conf, by default\n"
         "~/.config/tuxia/tuxia-get.conf, read before the command line, which wins. One\n"
         "\"option = value\" a line with the long names above, like \"jobs = 8\"; flags take\n"
         "true or false (or yes/no, on/off, 1/0). A line whose first non-blank is \"#\" is a\n"
         "comment; a \"#\" later in a line belongs to the value. One pair of double or\n"
         "single quotes around a whole value is taken away: name = \"{id} {title}.{ext}\".\n"
         "The keyword, config, no-config, help and version are refused there.\n"
         "Completions for bash, zsh and fish are installed with the program.\n"
         "\n"
         "Exit status: 0 all saved or present, 1 some failed or a write failure stopped the\n"
         "run (standard output's among them), 2 usage error, 130 interrupted (a second\n"
         "Ctrl-C ends it at once), 141 output closed.\n";
}

}  // namespace tuxia::get
