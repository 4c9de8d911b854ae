// FillListing on a listing page of about 300 KB (the realistic fixture of each category, repeated)
// into the in-memory controls, against a floor built from bare libraries that does what every
// call must do: the GBK page converted to UTF-16 by iconv, the two patterns (compiled once)
// matched over it and each match copied out. Beside it, labelled as such, the matching alone over
// the page already in UTF-16. The ratios are printed at the end.
// Fairness: the floor does the same conversion, the same two searches with the same options and
// the same copies per call; it skips only what is the program's own (cutting the matches, the
// rows, the addresses). The matching-only figure is a lower bound, not a like-for-like comparison.
// Each FillListing allocates about 1 MB afresh (the page's units and its copy), so the allocator's
// return of memory to the system can add page faults to some runs; to see the steady cost, run with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=67108864:glibc.malloc.trim_threshold=134217728
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "browse/listing.h"
#include "net/site.h"
#include "support/memory_controls.h"
#include "support/ratio_reporter.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

constexpr std::size_t kPageSize = 300 * 1024;

struct Category {
  const char* folder;
  RadioButton button;
};
const Category kCategories[] = {{"element-page", RadioButton::Element},
                                {"background-page", RadioButton::Background},
                                {"wordart-page", RadioButton::WordArt}};

std::string Page(int category) {
  const std::string path = std::string(TUXIA_TEST_DATA) + "/browse/data/listing/" +
                           kCategories[category].folder + "/page.html";
  std::ifstream file(path, std::ios::binary);
  const std::string one{std::istreambuf_iterator<char>(file), {}};
  std::string page;
  while (!one.empty() && page.size() < kPageSize) page += one;
  return page;
}

std::u16string Units(std::string_view gbk) {
  const Bytes wide = TextToWide(gbk, 936);
  std::u16string units(wide.size() / 2 - 1, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(wide[2 * i] | wide[2 * i + 1] << 8);
  }
  return units;
}

void BM_FillListing(benchmark::State& state) {
  const int category = static_cast<int>(state.range(0));
  const std::string page = Page(category);
  const CategoryRule& rule = RuleOf(kCategories[category].button);
  SetSiteHost("tuxia.test");
  std::size_t rows = 0;
  for (auto _ : state) {
    MemoryControls controls;
    RegexObject regex;
    FillListing(regex, page, rule, controls);
    regex.Destroy();
    rows = controls.Rows().size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled as RegexObject compiles it with the options omitted.
std::unique_ptr<pcre2_code, CodeFree> Compile(const std::string& pattern) {
  const std::u16string units = Units(pattern);
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.data()), units.size(),
                    PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, context));
  pcre2_compile_context_free(context);
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

// Runs `code` over `subject` as the match loop does, handing each match's bounds to `found`;
// returns the number of matches.
template <typename Found>
int EachMatch(const pcre2_code* code, pcre2_match_data* data, std::u16string_view subject,
              Found found) {
  int count = 0;
  for (std::size_t offset = 0; offset <= subject.size(); ++count) {
    if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                    PCRE2_NO_UTF_CHECK, data, nullptr) < 0) {
      break;
    }
    const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer(data);
    found(bounds[0], bounds[1]);
    offset = bounds[1] > bounds[0] ? bounds[1] : bounds[1] + 1;
  }
  return count;
}

int CountMatches(const pcre2_code* code, pcre2_match_data* data, std::u16string_view subject) {
  return EachMatch(code, data, subject, [](std::size_t, std::size_t) {});
}

// Every match of `code` in `subject`, each copied out as its own text.
int CopyMatches(const pcre2_code* code, pcre2_match_data* data, std::u16string_view subject,
                std::vector<std::u16string>& copies) {
  return EachMatch(code, data, subject, [&](std::size_t begin, std::size_t end) {
    copies.emplace_back(subject.substr(begin, end - begin));
  });
}

// The page's GBK bytes in UTF-16 by iconv, opened once.
class IconvToUtf16 {
 public:
  IconvToUtf16() : cd_(iconv_open("UTF-16LE", "CP936")) {}
  ~IconvToUtf16() { iconv_close(cd_); }
  std::u16string Convert(const std::string& gbk) {
    std::u16string units(gbk.size(), u'\0');
    char* in = const_cast<char*>(gbk.data());
    char* out = reinterpret_cast<char*>(units.data());
    std::size_t inLeft = gbk.size(), outLeft = units.size() * 2;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    iconv(cd_, &in, &inLeft, &out, &outLeft);
    units.resize(units.size() - outLeft / 2);
    return units;
  }

 private:
  iconv_t cd_;
};

void BM_Pcre2Floor(benchmark::State& state) {
  const int category = static_cast<int>(state.range(0));
  const std::string page = Page(category);
  const CategoryRule& rule = RuleOf(kCategories[category].button);
  const auto titles = Compile(rule.titlePattern);
  const auto items = Compile(rule.itemPattern);
  const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(10, nullptr));
  IconvToUtf16 converter;
  int matches = 0;
  for (auto _ : state) {
    const std::u16string units = converter.Convert(page);
    std::vector<std::u16string> copies;
    matches = CopyMatches(titles.get(), data.get(), units, copies);
    matches += CopyMatches(items.get(), data.get(), units, copies);
    benchmark::DoNotOptimize(copies.data());
  }
  state.counters["matches"] = matches;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// Matching only, over the page already in UTF-16, nothing copied: a lower bound.
void BM_BarePcre2MatchOnly(benchmark::State& state) {
  const int category = static_cast<int>(state.range(0));
  const std::u16string page = Units(Page(category));
  const CategoryRule& rule = RuleOf(kCategories[category].button);
  const auto titles = Compile(rule.titlePattern);
  const auto items = Compile(rule.itemPattern);
  const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(10, nullptr));
  int matches = 0;
  for (auto _ : state) {
    matches = CountMatches(titles.get(), data.get(), page);
    matches += CountMatches(items.get(), data.get(), page);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
}

BENCHMARK(BM_FillListing)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pcre2Floor)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePcre2MatchOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tuxia

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tuxia::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  constexpr double kAim = 1.5;
  for (int category = 0; category < 3; ++category) {
    const std::string suffix = "/" + std::to_string(category);
    const std::string folder = tuxia::kCategories[category].folder;
    const double ratio =
        reporter.PrintRatio("ratio FillListing / iconv+PCRE2+copies floor (" + folder + ")",
                            "BM_FillListing" + suffix, "BM_Pcre2Floor" + suffix);
    std::printf("  aim: at most %.1fx: %s\n", kAim,
                ratio <= 0      ? "not run"
                : ratio <= kAim ? "met"
                                : "NOT met");
    reporter.PrintRatio(
        "  for reference, FillListing / PCRE2 matching only, page already UTF-16 (" + folder + ")",
        "BM_FillListing" + suffix, "BM_BarePcre2MatchOnly" + suffix);
  }
  std::printf(
      "(CPU time, the median when repeated (--benchmark_repetitions=5 on a busy machine))\n");
  benchmark::Shutdown();
  return 0;
}
