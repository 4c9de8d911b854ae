// tuxia-get's --limit-rate 200k with --jobs 4: the engine downloads the first 40 materials of a
// search (about 1.5 MiB of pages and pictures) from the demo site behind a relay that counts the
// body bytes it sends, three times. Prints the bytes a second of each run and the median over the
// cap (aim: within 10 %, 0.9 to 1.1), beside an uncapped run that shows the cap is what holds
// the runs back.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/downloader.h"
#include "batch/roads.h"
#include "net/site.h"
#include "site_relay.h"
#include "support/child_process.h"
#include "text/codepage.h"

namespace {

using namespace tuxia;
using namespace tuxia::batch;

constexpr std::size_t kMaterials = 40;
constexpr int kJobs = 4;
constexpr double kCap = 200 * 1024;  // --limit-rate 200k
constexpr int kRuns = 3;

class FailureCount : public MaterialSink {
 public:
  void Done(const MaterialReport& report) override { failed += report.outcome == Outcome::kFailed; }
  std::atomic<int> failed = 0;
};

// Body bytes a second of one download of `materials` with the byte cap `cap` (0: none); 0 when
// a material failed.
double Run(test::SiteRelay& relay, const std::vector<Material>& materials, double cap) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tuxia-limit-rate-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  Pacer pacer(0, cap);
  PictureStore store(folder.string());
  FailureCount failures;
  const std::size_t before = relay.BodyBytesSent();
  const auto start = std::chrono::steady_clock::now();
  {
    Downloader downloader(kJobs, RadioButton::Element, RetryPolicy{0}, pacer, store, failures);
    for (const Material& material : materials) downloader.Add(material);
    downloader.Finish();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto bytes = static_cast<double>(relay.BodyBytesSent() - before);
  std::filesystem::remove_all(folder);
  if (failures.failed > 0 || seconds <= 0) return 0;
  std::printf("%s: %.0f bytes in %.2f s, %.1f KiB/s\n", cap > 0 ? "capped" : "uncapped", bytes,
              seconds, bytes / seconds / 1024);
  return bytes / seconds;
}

}  // namespace

int main() {
  test::DemoSiteProcess demo;
  if (demo.Host().empty()) {
    std::fprintf(stderr, "the demo site did not start\n");
    return 1;
  }
  test::SiteRelay relay(demo.Host());
  SetSiteHost(relay.Host());
  Pacer listingPacer(0);
  Listing listing = SearchListing(Gbk("花"), RadioButton::Element, {}, listingPacer);
  if (listing.materials.size() < kMaterials) {
    std::fprintf(stderr, "the demo site listed fewer than %zu materials\n", kMaterials);
    return 1;
  }
  listing.materials.resize(kMaterials);
  // The site's own work (drawing pictures) is not what is measured: the uncapped run fills the
  // relay's memory, the capped ones are answered from it.
  relay.RememberAnswers();
  if (Run(relay, listing.materials, 0) <= 0) return 1;
  std::vector<double> rates;
  for (int i = 0; i < kRuns; ++i) {
    const double rate = Run(relay, listing.materials, kCap);
    if (rate <= 0) {
      std::fprintf(stderr, "a material failed\n");
      return 1;
    }
    rates.push_back(rate);
  }
  const double ratio = tuxia::bench::Median(rates) / kCap;
  std::printf(
      "--limit-rate 200k --jobs %d: median bytes a second / cap = %.3f (aim 0.9 to 1.1): %s\n",
      kJobs, ratio, ratio >= 0.9 && ratio <= 1.1 ? "met" : "not met");
  return 0;
}
