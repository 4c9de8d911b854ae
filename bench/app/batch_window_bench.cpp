// The window's 下载全部 of 42 materials from the demo site behind a relay that delays every answer
// by 20 ms, run in the real window (offscreen, shown) from the menu item to the report. Its floor
// is its requests × 20 ms / 4 (the batch's four materials at once): what the delay alone costs
// when the four are always busy. Prints the run against its floor, the aim (at most 1.3) and
// whether it is met.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_download.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/startup.h"
#include "app/status_line.h"
#include "batch/roads.h"
#include "library/library.h"
#include "net/site.h"
#include "site_relay.h"
#include "support/ratio_reporter.h"
#include "text/codepage.h"

namespace {

using namespace tuxia;
namespace fs = std::filesystem;

constexpr int kMaterials = 42;
constexpr int kDelayMs = 20;
constexpr double kAim = 1.3;

struct Scene {
  test::DemoSiteProcess demo;
  std::unique_ptr<test::SiteRelay> relay;
  std::unique_ptr<MainWindow> window;
  fs::path home;
  std::size_t requests = 0;  // of the last batch
};
Scene* scene = nullptr;

// The first 42 materials of a search as the window's rows, the site's answers then kept by the
// relay so that its own work (drawing pictures, building pages) is not what is measured.
bool FillRows(Scene& s) {
  if (s.demo.Host().empty()) return false;
  s.relay = std::make_unique<test::SiteRelay>(s.demo.Host(), std::chrono::milliseconds(kDelayMs));
  SetSiteHost(s.relay->Host());
  batch::Pacer pacer(0);
  batch::Listing listing = batch::SearchListing(Gbk("花"), RadioButton::Element, {}, pacer);
  for (int page = 2; listing.materials.size() < kMaterials && page < 10; ++page) {
    for (batch::Material& m : batch::JumpListing(page, RadioButton::Element, {}, pacer).materials) {
      listing.materials.push_back(std::move(m));
    }
  }
  if (listing.materials.size() < kMaterials) return false;
  for (int i = 0; i < kMaterials; ++i) {
    const int row = s.window->AppendRow();
    for (int column = 0; column < 4; ++column) {
      s.window->SetCellText(row, column, listing.materials[i].row[column]);
    }
  }
  s.relay->RememberAnswers();
  return true;
}

void BM_DownloadAll(benchmark::State& state) {
  MainWindow& window = *scene->window;
  auto* batch = window.findChild<BatchDownload*>();
  auto* item = window.findChild<QAction*>(QStringLiteral("下载全部"));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(scene->home / "Desktop" / "元素");
    scene->relay->ClearRequests();
    QEventLoop loop;
    QObject::connect(batch, &BatchDownload::Ended, &loop, &QEventLoop::quit);
    state.ResumeTiming();
    item->trigger();
    if (batch->Running()) loop.exec();
    state.PauseTiming();
    scene->requests = scene->relay->Requests().size();
    if (window.Strip().Report().contains(QStringLiteral("失败"))) {
      state.SkipWithError("a material failed");
    }
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(scene->requests);
}
BENCHMARK(BM_DownloadAll)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A home of its own, whose desktop receives the pictures.
  std::string pattern = (fs::temp_directory_path() / "tuxia-batch-bench-XXXXXX").string();
  const fs::path home = mkdtemp(pattern.data());
  fs::create_directories(home / "Desktop");
  fs::create_directories(home / "config");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  PrepareProcess();
  Scene s;
  scene = &s;
  s.home = home;
  s.window = std::make_unique<MainWindow>("http://127.0.0.1/", ProgramHandlers());
  // Shown, as a window whose menu offers 下载全部 is: once drawn, it opens its own connection to
  // the library, so that the batch's is never the last one, whose close writes the log back.
  s.window->show();
  QElapsedTimer shown;
  shown.start();
  while (!fs::exists(library::DefaultLibraryFile()) && shown.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  int status = 0;
  if (!FillRows(s)) {
    std::fprintf(stderr, "the demo site did not list %d materials\n", kMaterials);
    status = 1;
  } else {
    tuxia::bench::RatioReporter reporter(tuxia::bench::RatioReporter::Clock::kReal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double seconds = reporter.Time("BM_DownloadAll") / 1000;
    const double floor = static_cast<double>(s.requests) * kDelayMs / 1000 / BatchDownload::kJobs;
    if (seconds > 0 && floor > 0) {
      std::printf(
          "下载全部 of %d materials: median %.3f s, floor %.3f s (%zu requests), time / floor = "
          "%.2f (aim at most %.1f: %s)\n",
          kMaterials, seconds, floor, s.requests, seconds / floor, kAim,
          seconds / floor <= kAim ? "met" : "not met");
    }
  }
  s.window.reset();
  benchmark::Shutdown();
  fs::remove_all(home);
  return status;
}
