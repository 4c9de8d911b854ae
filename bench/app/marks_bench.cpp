// The window's whole marking step after a search: the rows' page addresses read from their
// cells, the library asked for them, every found file looked at, and the marks set, for the 42
// rows of a page, from a library of 1,000,000 pictures against one of 1,000 (aim: at most 2x).
// It also times the opening of the library that the window does once it is up.
// The libraries are generated here, straight into the library's table in one transaction; the
// page's pictures are real files, the others need not exist.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/window_library.h"
#include "support/ratio_reporter.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;
using tuxia::MainWindow;
using tuxia::WindowLibrary;

constexpr int kLarge = 1'000'000;
constexpr int kSmall = 1'000;
constexpr int kPageRows = 42;

std::string root;

std::string MaterialOf(int n) {
  return "http://www.example.com/sucai/" + std::to_string(n) + ".html";
}

// The material of a page's row, spread over the library.
int PageMaterial(int row, int count) { return row * (count / kPageRows); }

std::string PathOf(int n, int count) {
  return root + "/" + std::to_string(count) + "-pictures/" + std::to_string(n) + ".png";
}

// Fills `file`, made by WindowLibrary's opening, with `count` records; the page's pictures are
// written as files.
bool Generate(const std::string& file, int count) {
  fs::create_directories(root + "/" + std::to_string(count) + "-pictures");
  for (int row = 0; row < kPageRows; ++row) {
    std::ofstream(PathOf(PageMaterial(row, count), count)) << row;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO pictures(md5, bytes, format, width, height, path, material, "
                     "title, keyword, category, host, picture, saved, modified) VALUES(?1, 40000, "
                     "'png', 640, 480, ?2, ?3, '花朵', '花', 'element', 'www.example.com', ?3, "
                     "1800000000, 1)",
                     -1, &insert, nullptr);
  bool good = insert != nullptr;
  for (int n = 0; good && n < count; ++n) {
    char md5[40];
    std::snprintf(md5, sizeof md5, "%032x", n);
    const std::string path = PathOf(n, count);
    const std::string material = MaterialOf(n);
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, md5, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, material.c_str(), -1, SQLITE_TRANSIENT);
    good = sqlite3_step(insert) == SQLITE_DONE;
  }
  sqlite3_finalize(insert);
  good = good && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return good;
}

std::string FileOf(int count) { return root + "/" + std::to_string(count) + ".sqlite3"; }

// Makes the library of `count` pictures; false when it could not.
bool Made(MainWindow& window, int count) {
  WindowLibrary opening;
  opening.Open(window, FileOf(count));
  return opening.Get() && Generate(FileOf(count), count);
}

void BM_MarkPage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MainWindow window("http://www.example.com/", {});
  for (int row = 0; row < kPageRows; ++row) {
    window.AppendRow();
    window.SetCellText(row, tuxia::kNumberColumn, std::to_string(row + 1));
    window.SetCellText(row, tuxia::kTitleColumn, tuxia::Gbk("花朵"));
    window.SetCellText(row, tuxia::kPageColumn, MaterialOf(PageMaterial(row, count)));
  }
  WindowLibrary library;
  library.Open(window, FileOf(count));
  for (auto _ : state) {
    for (int row = 0; row < kPageRows; ++row) window.SetRowMark(row, {});
    library.Mark(window);
  }
  for (int row = 0; row < kPageRows; ++row) {
    if (window.RowMark(row).toStdString() != PathOf(PageMaterial(row, count), count)) {
      state.SkipWithError("a row without its mark");
    }
  }
}
BENCHMARK(BM_MarkPage)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// What the window's zero-time timer does before its first frame may be drawn: the library
// opened, its schema checked.
void BM_OpenLibrary(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MainWindow window("http://www.example.com/", {});
  for (auto _ : state) {
    WindowLibrary library;
    library.Open(window, FileOf(count));
    if (!library.Get()) state.SkipWithError("the library did not open");
  }
}
BENCHMARK(BM_OpenLibrary)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  unsetenv("TUXIA_NO_LIBRARY");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  root = (fs::temp_directory_path() / "tuxia-marks-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  std::printf("generating libraries of %d and %d pictures...\n", kSmall, kLarge);
  int status = 1;
  {
    MainWindow window("http://www.example.com/", {});
    const bool made = Made(window, kSmall) && Made(window, kLarge);
    if (made) {
      tuxia::bench::RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double ratio = reporter.PrintRatio(
          "marking the 42 rows of a page, 1,000,000 pictures / 1,000, median CPU time",
          "BM_MarkPage/1000000", "BM_MarkPage/1000");
      std::printf("  aim: at most 2x: %s\n", ratio <= 0   ? "not run"
                                             : ratio <= 2 ? "met"
                                                          : "NOT met");
      status = ratio > 0 ? 0 : 1;
    }
  }
  std::error_code error;
  fs::remove_all(root, error);
  benchmark::Shutdown();
  return status;
}
