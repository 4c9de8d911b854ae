// The library's two queries that must not grow with it, over libraries generated here:
//  - find of a 3-character Chinese title text through the trigram index, against a full LIKE
//    scan of the same records (aim: at least 10x faster), over 1,000,000 records;
//  - the marks of a page, the records of its 42 material addresses, from a library of 1,000,000
//    records against one of 1,000 (aim: at most 2x the cost).
// Records are written straight into the library's tables in one transaction, and put into the
// search by the library's own statement; their files need not exist for these queries.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/schema.h"
#include "support/ratio_reporter.h"

namespace {

namespace fs = std::filesystem;
using tuxia::library::Library;

constexpr int kLarge = 1'000'000;
constexpr int kSmall = 1'000;
constexpr int kPageRows = 42;
// One title in kPlantedEvery holds the text that find looks for.
constexpr int kPlantedEvery = 1000;
const std::string kText = "红玫瑰";

std::unique_ptr<Library> large;
std::unique_ptr<Library> small;
std::string largeFile;

std::string MaterialOf(int n) {
  return "http://www.example.com/sucai/" + std::to_string(n) + ".html";
}

// A title of 4 to 10 characters drawn from common ones, with kText planted now and then.
std::string TitleOf(int n, std::mt19937& random) {
  static const std::vector<std::string> kCharacters = {
      "春", "夏", "秋", "冬", "花", "叶", "山", "水", "云", "天", "雨", "雪", "风", "月", "日",
      "星", "树", "草", "鸟", "鱼", "蓝", "绿", "黄", "白", "黑", "金", "银", "美", "丽", "新",
      "年", "节", "快", "乐", "中", "国", "背", "景", "素", "材", "图", "案", "纹", "理", "边",
      "框", "卡", "通", "手", "绘", "水", "彩", "油", "画", "简", "约", "时", "尚", "复", "古"};
  std::string title;
  const int length = 4 + static_cast<int>(random() % 7);
  for (int i = 0; i < length; ++i) title += kCharacters[random() % kCharacters.size()];
  if (n % kPlantedEvery == 0) title.insert(3 * (length / 2), kText);
  return title;
}

// Fills `file`, made by Library::Open, with `count` records.
bool Generate(const std::string& file, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO pictures(md5, bytes, format, width, height, path, material, "
                     "title, keyword, category, host, picture, saved, modified) VALUES(?1, 40000, "
                     "'png', 640, 480, ?2, ?3, ?4, ?5, '元素', 'www.example.com', ?3, "
                     "1800000000, 1)",
                     -1, &insert, nullptr);
  static const char* kKeywords[] = {"花", "背景", "春节", "卡通", "边框", "水彩", "山水", "星空"};
  std::mt19937 random(7);
  bool good = insert != nullptr;
  for (int n = 0; good && n < count; ++n) {
    char md5[40];
    std::snprintf(md5, sizeof md5, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(n));
    const std::string path = "/home/user/pictures/" + std::string(md5) + ".png";
    const std::string material = MaterialOf(n);
    const std::string title = TitleOf(n, random);
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, md5, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, material.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, kKeywords[n % 8], -1, SQLITE_TRANSIENT);
    good = sqlite3_step(insert) == SQLITE_DONE;
  }
  sqlite3_finalize(insert);
  const std::string index(tuxia::library::IndexNewRecords());
  good = good && sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  good = good && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return good;
}

std::unique_ptr<Library> Made(const std::string& file, int count) {
  if (!Library::Open(file).library || !Generate(file, count)) return nullptr;
  return std::move(Library::Open(file).library);
}

void BM_FindTrigram(benchmark::State& state) {
  const std::vector<std::string> texts = {kText};
  for (auto _ : state) {
    const auto found = large->Find(texts);
    if (found.value.size() != kLarge / kPlantedEvery) state.SkipWithError("wrong count found");
    benchmark::DoNotOptimize(found.value.data());
  }
}
BENCHMARK(BM_FindTrigram)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The same records by a LIKE over every title, as a table without the index would be read.
void BM_FindScan(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(largeFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT md5, bytes, format, width, height, path, material, title, keyword, "
                     "category, host, picture, saved, modified, state FROM pictures WHERE title "
                     "LIKE ?1 ORDER BY path",
                     -1, &scan, nullptr);
  const std::string pattern = "%" + kText + "%";
  for (auto _ : state) {
    sqlite3_reset(scan);
    sqlite3_bind_text(scan, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> paths;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(scan, 5)));
    }
    if (paths.size() != kLarge / kPlantedEvery) state.SkipWithError("wrong count found");
  }
  sqlite3_finalize(scan);
  sqlite3_close(db);
}
BENCHMARK(BM_FindScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// A page of 42 rows spread over the library.
void BM_Marks(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Library& library = count == kLarge ? *large : *small;
  std::vector<std::string> page;
  for (int row = 0; row < kPageRows; ++row) page.push_back(MaterialOf(row * (count / kPageRows)));
  for (auto _ : state) {
    const auto marks = library.OfMaterials(page);
    if (marks.value.size() != kPageRows) state.SkipWithError("wrong count of marks");
    benchmark::DoNotOptimize(marks.value.data());
  }
}
BENCHMARK(BM_Marks)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void Aim(double ratio, const char* aim, bool met) {
  std::printf("  aim: %s: %s\n", aim, ratio <= 0 ? "not run" : met ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string root = (fs::temp_directory_path() / "tuxia-library-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  largeFile = root + "/large/library.sqlite3";
  std::printf("generating libraries of %d and %d records...\n", kSmall, kLarge);
  small = Made(root + "/small/library.sqlite3", kSmall);
  large = Made(largeFile, kLarge);
  int status = 1;
  if (small && large) {
    tuxia::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scan = reporter.PrintRatio("full LIKE scan / find by trigrams, median CPU time",
                                            "BM_FindScan", "BM_FindTrigram");
    Aim(scan, "at least 10x", scan >= 10);
    const double marks =
        reporter.PrintRatio("marks of 42 rows from 1,000,000 records / from 1,000, median CPU time",
                            "BM_Marks/1000000", "BM_Marks/1000");
    Aim(marks, "at most 2x", marks <= 2);
    status = 0;
  }
  small.reset();
  large.reset();
  std::error_code error;
  fs::remove_all(root, error);
  benchmark::Shutdown();
  return status;
}
