// The command line of tuxia-get: page lists, site addresses, options and their errors.
#include "get/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace tuxia::get {
namespace {

// Each case expects the whole list or nothing: a valid text becomes sorted pages without repeats
// ("4-5,1,2-4" gives 1 to 5). Any fault gives an empty vector, never a partial one. Faults include
// an empty text, page 0, a reversed range, a stray comma, a sign, a space or page 10000. 9999 is
// the highest page taken.
TEST(ParsePagesTest, ListsAndRanges) {
  const struct {
    std::string text;
    std::vector<int> pages;
  } cases[] = {
      {"1-3", {1, 2, 3}},
      {"2", {2}},
      {"1,4-5", {1, 4, 5}},
      {"4-5,1,2-4", {1, 2, 3, 4, 5}},
      {"3-3", {3}},
      {"9999", {9999}},
      {"", {}},
      {"0", {}},
      {"3-1", {}},
      {"1,", {}},
      {",1", {}},
      {"-2", {}},
      {"1-2-3", {}},
      {"a", {}},
      {"10000", {}},
      {"1 ,2", {}},
      {"+1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePages(c.text), c.pages) << c.text;
}

// A range without its end runs to the last page there can be; the walk ends it earlier.
TEST(ParsePagesTest, OpenRangesRunToTheLastPage) {
  // Builds the expected open range by appending first through kMaxPage to the pages given before
  // it; from(5, {1}) gives 1, 5, 6, … kMaxPage. `before` is taken by value, so each call starts
  // from its own copy.
  const auto from = [](int first, std::vector<int> before = {}) {
    for (int page = first; page <= kMaxPage; ++page) before.push_back(page);
    return before;
  };
  // Open ranges merge with what overlaps them ("3-,5-" equals from(3)) and still sort when written
  // before a closed range ("7-,2-3" gives 2, 3, 7, …). "0-", a bare "-" and "2--" are refused
  // whole.
  const struct {
    std::string text;
    std::vector<int> pages;
  } cases[] = {
      {"1-", from(1)},
      {"2-", from(2)},
      {"9999-", {9999}},
      {"1,5-", from(5, {1})},
      {"7-,2-3", from(7, {2, 3})},
      {"3-,5-", from(3)},
      {"0-", {}},
      {"-", {}},
      {"2--", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePages(c.text), c.pages) << c.text;
}

// Suffixes k, M and G are powers of 1024 in either case: 1.5M is 1.5 × 1048576 = 1572864. A bare
// fraction such as 0.5 is kept. Zero, negatives, "inf", a unit alone, "kb" and a space give
// nullopt, and so does "1e308M", whose product passes the largest double.
TEST(ParseByteRateTest, BytesWithTheirSuffixes) {
  const struct {
    std::string text;
    std::optional<double> bytes;
  } cases[] = {
      {"4096", 4096}, {"200k", 204800}, {"200K", 204800}, {"1.5M", 1572864},  {"1m", 1048576},
      {"0.5", 0.5},   {"0", {}},        {"0k", {}},       {"-1k", {}},        {"k", {}},
      {"", {}},       {"200kb", {}},    {"200 k", {}},    {"1G", 1073741824}, {"2g", 2147483648.0},
      {"inf", {}},    {"1e308M", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseByteRate(c.text), c.bytes) << c.text;
}

TEST(SiteHostOfTest, TakesPlainHttpRoots) {
  const struct {
    std::string url;
    std::string host;
  } cases[] = {
      {"http://127.0.0.1:8710", "127.0.0.1:8710"},
      {"http://127.0.0.1:8710/", "127.0.0.1:8710"},
      {"http://mirror.example/tuxia//", "mirror.example/tuxia"},
      {"https://www.example.com", ""},
      {"127.0.0.1:8710", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://a b", ""},
      {"http://host/?q", ""},
      {"http://user@host", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteHostOf(c.url), c.host) << c.url;
}

// Sizes are whole bytes, but a fractional count with a unit is allowed when it lands on a whole
// number: 1.5G is 3 << 29 = 1610612736. 99999999999999G would need about 1.07e23 bytes, past a
// 64-bit size_t.
TEST(ParseSizeTest, BytesOrAUnit) {
  const struct {
    std::string_view text;
    std::optional<std::size_t> bytes;
  } cases[] = {
      {"1048576", 1048576},
      {"64k", 64 << 10},
      {"512M", std::size_t{512} << 20},
      {"2G", std::size_t{2} << 30},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"1.5G", std::size_t{3} << 29},
      {"512m", std::size_t{512} << 20},  // the same units as --limit-rate
      {"-1M", std::nullopt},
      {"12K", std::size_t{12} << 10},
      {"1MB", std::nullopt},
      {"99999999999999G", std::nullopt},  // more than the machine can count
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
}

// Takes a vector by value so each test can pass a braced list of literals straight to
// ParseOptions.
ParsedOptions Parse(std::vector<std::string_view> arguments) { return ParseOptions(arguments); }

// Every option is given once, one of them in the "--pages=2-3" form. The checks show the keyword
// kept in GBK, trailing slashes cut from --out ("dir//" becomes "dir") and the --site root reduced
// to its host. Sizes are expanded: 200k gives 204800 and 128M gives 128 << 20.
TEST(ParseOptionsTest, ReadsEveryOption) {
  const ParsedOptions parsed = Parse({"--category",
                                      "背景",
                                      "--pages=2-3",
                                      "--out",
                                      "dir//",
                                      "--jobs",
                                      "8",
                                      "--list",
                                      "--json",
                                      "--retries",
                                      "0",
                                      "--rate",
                                      "2.5",
                                      "--archive",
                                      "a.txt",
                                      "--site",
                                      "http://127.0.0.1:1/",
                                      "--quiet",
                                      "--name",
                                      "{keyword}/{title}.{ext}",
                                      "--write-info",
                                      "--max-wait",
                                      "0",
                                      "--stop-after-seen=5",
                                      "--limit-rate",
                                      "200k",
                                      "--max-memory",
                                      "128M",
                                      "--duplicates",
                                      "link",
                                      "--no-library",
                                      "花朵"});
  // Stops here so the empty optional is never dereferenced below, and prints the parser's reason.
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_EQ(options.keyword, Gbk("花朵"));
  EXPECT_EQ(options.category, RadioButton::Background);
  EXPECT_EQ(options.pages, (std::vector<int>{2, 3}));
  EXPECT_EQ(options.out, "dir");
  EXPECT_EQ(options.jobs, 8);
  EXPECT_TRUE(options.list && options.json && options.quiet);
  EXPECT_EQ(options.retries, 0);
  EXPECT_EQ(options.rate, 2.5);
  EXPECT_EQ(options.archive, "a.txt");
  EXPECT_EQ(options.siteHost, "127.0.0.1:1");
  EXPECT_EQ(options.name.Text(), "{keyword}/{title}.{ext}");
  EXPECT_TRUE(options.writeInfo);
  EXPECT_EQ(options.maxWait, 0);
  EXPECT_EQ(options.stopAfterSeen, 5);
  EXPECT_EQ(options.limitRate, 204800);
  EXPECT_EQ(options.maxMemory, std::size_t{128} << 20);
  EXPECT_EQ(options.duplicates, batch::Duplicates::kLink);
  EXPECT_FALSE(options.library);
}

// Given only a keyword, the defaults are category Element, page 1, out ".", 4 jobs, 2 retries, no
// rate limit, the name {md5}.png, a 300 wait, 512 MiB of memory, the library on and duplicates
// copied.
TEST(ParseOptionsTest, DefaultsAndCategoryNames) {
  const ParsedOptions plain = Parse({"flower"});
  ASSERT_TRUE(plain.options);
  EXPECT_EQ(plain.options->category, RadioButton::Element);
  EXPECT_EQ(plain.options->pages, std::vector<int>{1});
  EXPECT_EQ(plain.options->out, ".");
  EXPECT_EQ(plain.options->jobs, 4);
  EXPECT_EQ(plain.options->retries, 2);
  EXPECT_EQ(plain.options->rate, 0);
  EXPECT_EQ(plain.options->name.Text(), "{md5}.png");
  EXPECT_FALSE(plain.options->writeInfo);
  EXPECT_EQ(plain.options->maxWait, 300);
  EXPECT_EQ(plain.options->stopAfterSeen, 0);
  EXPECT_EQ(plain.options->limitRate, 0);
  EXPECT_EQ(plain.options->maxMemory, std::size_t{512} << 20);
  EXPECT_TRUE(plain.options->library);
  EXPECT_EQ(plain.options->duplicates, batch::Duplicates::kCopy);
  // Each of the four --duplicates words maps to its own rule.
  for (const auto& [name, rule] :
       {std::pair{"copy", batch::Duplicates::kCopy}, std::pair{"link", batch::Duplicates::kLink},
        std::pair{"skip", batch::Duplicates::kSkip},
        std::pair{"download", batch::Duplicates::kDownload}}) {
    const ParsedOptions parsed = Parse({"--duplicates", name, "x"});
    ASSERT_TRUE(parsed.options) << name;
    EXPECT_EQ(parsed.options->duplicates, rule) << name;
  }
  // Each category is accepted under its English name and its Chinese name alike.
  const struct {
    std::string_view name;
    RadioButton category;
  } names[] = {{"element", RadioButton::Element},       {"元素", RadioButton::Element},
               {"background", RadioButton::Background}, {"背景", RadioButton::Background},
               {"wordart", RadioButton::WordArt},       {"艺术字", RadioButton::WordArt}};
  for (const auto& n : names) {
    const ParsedOptions parsed = Parse({"--category", n.name, "x"});
    ASSERT_TRUE(parsed.options) << n.name;
    EXPECT_EQ(parsed.options->category, n.category) << n.name;
  }
  // A keyword that starts with a dash comes after "--".
  const ParsedOptions dashed = Parse({"--", "-x"});
  // "-x" is compared as it stands, since GBK keeps ASCII bytes unchanged.
  ASSERT_TRUE(dashed.options);
  EXPECT_EQ(dashed.options->keyword, "-x");
}

// Every case must leave options empty and give a non-empty error. Refused are no keyword or two,
// jobs outside 1 to 16, a max-wait that is not a whole number up to 86400, stop-after-seen above
// 1000000 and max-memory under 1M. So are a value joined to a flag, a valued option with nothing
// after it and a keyword without valid UTF-8 or a GBK form.
TEST(ParseOptionsTest, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {""},
      {"a", "b"},
      {"--jobs", "0", "x"},
      {"--jobs", "17", "x"},
      {"--jobs", "4x", "x"},
      {"--pages", "0", "x"},
      {"--category", "icons", "x"},
      {"--rate", "0", "x"},
      {"--rate", "nan", "x"},
      {"--retries", "-1", "x"},
      {"--max-wait", "-1", "x"},
      {"--max-wait", "86401", "x"},
      {"--max-wait", "1.5", "x"},
      {"--stop-after-seen", "0", "x"},
      {"--limit-rate", "0", "x"},
      {"--limit-rate", "fast", "x"},
      {"--rate", "1e-10", "x"},  // a spacing longer than the clock can count
      {"--rate", "0.00001", "x"},
      {"--limit-rate", "0.5", "x"},
      {"--limit-rate", "1e-10", "x"},
      {"--stop-after-seen", "1000001", "x"},
      {"--site", "ftp://host", "x"},
      {"--out", "", "x"},
      {"--max-memory", "512k", "x"},  // less than 1M
      {"--max-memory", "2X", "x"},
      {"--bogus", "x"},
      {"--list=yes", "x"},
      {"x", "--jobs"},
      {"--config", "", "x"},
      {"--no-bogus", "x"},
      {"--no-json=1", "x"},
      {"--no-help", "x"},
      {"--name", "", "x"},
      {"--name", "{md5}.{extension}", "x"},
      {"--name", "{keyword}/", "x"},
      {"--write-info=yes", "x"},
      {"--duplicates", "move", "x"},
      {"--no-library=1", "x"},
      {"😀"},         // no GBK form
      {"\xff\xfe"},  // not UTF-8
  };
  for (const auto& arguments : cases) {
    const ParsedOptions parsed = ParseOptions(arguments);
    // Only the first argument is printed, and an empty case prints nothing rather than reading
    // past the end.
    EXPECT_FALSE(parsed.options) << (arguments.empty() ? "" : arguments.front());
    EXPECT_FALSE(parsed.error.empty());
  }
}

// The least rates are one request a day and one byte a second.
TEST(ParseOptionsTest, TheLeastRatesAreTaken) {
  // One request a day is 1/86400 ≈ 0.00001157 a second, so 0.0000116 is the least written rate
  // taken while 0.00001 is refused. The byte rate's floor is 1, and 0.5 is refused.
  const ParsedOptions rate = Parse({"--rate", "0.0000116", "--limit-rate", "1", "x"});
  ASSERT_TRUE(rate.options) << rate.error;
  EXPECT_EQ(rate.options->rate, 0.0000116);
  EXPECT_EQ(rate.options->limitRate, 1);
  // The error names the option, its least value and the text it was given, quoted.
  EXPECT_EQ(Parse({"--rate", "1e-10", "x"}).error,
            "--rate takes a number of requests a second, at least one a day (0.0000116), not "
            "\"1e-10\"");
}

// Whether the walk runs to the search's end, which a failing page then ends.
TEST(ParseOptionsTest, PagesWithoutAnEndRunToTheSearchsEnd) {
  // pagesToEnd is set only when some range has no end. "1-9999" reaches the last page, but it is
  // closed, so it stays false.
  const struct {
    std::string_view pages;
    bool toEnd;
  } cases[] = {{"2-", true},   {"1,5-", true}, {"7-,2-3", true},
               {"1-3", false}, {"2", false},   {"1-9999", false}};
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse({"--pages", c.pages, "x"});
    ASSERT_TRUE(parsed.options) << c.pages;
    EXPECT_EQ(parsed.options->pagesToEnd, c.toEnd) << c.pages;
  }
  EXPECT_FALSE(Parse({"x"}).options->pagesToEnd);
}

// For valued options the last value wins. A flag's "--no-" form undoes it and a later plain flag
// redoes it, and "-q" counts as --quiet. "--no-config" is a flag of its own and leaves config as
// "a.conf".
TEST(ParseOptionsTest, LastValueWinsAndFlagsAreUndone) {
  const ParsedOptions parsed =
      Parse({"--jobs", "2", "--jobs=3", "--json", "--no-json", "--no-quiet", "-q", "--no-list",
             "--config", "a.conf", "--no-config", "--write-info", "--no-write-info", "x"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->jobs, 3);
  EXPECT_FALSE(parsed.options->json);
  EXPECT_TRUE(parsed.options->quiet);
  EXPECT_FALSE(parsed.options->list);
  EXPECT_EQ(parsed.options->config, "a.conf");
  EXPECT_TRUE(parsed.options->noConfig);
  EXPECT_FALSE(parsed.options->writeInfo);
  // given lists each option in command-line order under its long name: "--no-json" and "-q" are
  // recorded as "--json" and "--quiet", while "--no-config" stays itself.
  EXPECT_EQ(parsed.given,
            (std::vector<std::string>{"--jobs", "--jobs", "--json", "--json", "--quiet", "--quiet",
                                      "--list", "--config", "--no-config", "--write-info",
                                      "--write-info"}));
  const ParsedOptions flagLast = Parse({"--no-json", "--json", "x"});
  ASSERT_TRUE(flagLast.options);
  EXPECT_TRUE(flagLast.options->json);
}

TEST(ParseOptionsTest, AMalformedNameTemplateIsNamedWithItsFault) {
  // The error quotes the whole template, names the unknown field and lists the fields that are
  // known.
  EXPECT_EQ(Parse({"--name", "{keyword}/{titel}.{ext}", "x"}).error,
            "--name \"{keyword}/{titel}.{ext}\": unknown field {titel} in the name template (md5, "
            "ext, id, title, keyword, category, page, row)");
}

// Only bare long names are classed. "--no-config" is a flag in its own right, while "--no-json",
// "-q" and names with "=value" are unknown here, though ParseOptions accepts the first two.
TEST(KindOfOptionTest, LongNamesOnly) {
  const struct {
    std::string_view name;
    OptionKind kind;
  } cases[] = {
      {"--jobs", OptionKind::kValued},    {"--config", OptionKind::kValued},
      {"--site", OptionKind::kValued},    {"--json", OptionKind::kFlag},
      {"--name", OptionKind::kValued},    {"--write-info", OptionKind::kFlag},
      {"--quiet", OptionKind::kFlag},     {"--help", OptionKind::kFlag},
      {"--no-config", OptionKind::kFlag}, {"--no-json", OptionKind::kUnknown},
      {"-q", OptionKind::kUnknown},       {"--bogus", OptionKind::kUnknown},
      {"jobs", OptionKind::kUnknown},     {"--jobs=2", OptionKind::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfOption(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace tuxia::get
