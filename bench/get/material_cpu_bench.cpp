// tuxia-get's processor time per material beside a floor of the same work done bare. The program
// runs whole (the library on, a new one each run) against the demo site behind a relay that
// answers from what it kept; its time per material is the difference between a run of the first
// listing page and a run of the first pages that hold at least 200 materials, over the difference
// in materials, so that the start and the search drop out. The floor is, for each picture that
// run saved, one decode (as the picture box decodes), its MD5 and one write of its bytes into a
// new file, flushed. Each is measured three times; prints every run, the medians and their ratio
// (aim: at most 1.5). An argument names another tuxia-get to measure (an earlier build's).
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "get_process.h"
#include "site_relay.h"

namespace {

using namespace tuxia;
namespace fs = std::filesystem;

constexpr std::size_t kMaterials = 200;
constexpr int kRuns = 3;
constexpr double kAim = 1.5;

struct Site {
  test::DemoSiteProcess demo;
  std::unique_ptr<test::SiteRelay> relay;
  std::string pages;    // that hold at least kMaterials
  std::string program;  // empty for the build's tuxia-get
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::size_t LinesOf(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

fs::path Scratch() { return fs::temp_directory_path() / "tuxia-material-cpu-bench"; }

// One run of `pages` into a new folder, with a new library.
test::GetRun Run(const Site& site, const std::string& pages) {
  const fs::path scratch = Scratch();
  fs::remove_all(scratch / "out");
  fs::remove_all(scratch / "data");
  fs::create_directories(scratch / "run");
  const std::vector<std::string> arguments = {
      "--no-config", "--site", site.relay->Root(),         "--json", "--quiet", "--pages",
      pages,         "--out",  (scratch / "out").string(), "花"};
  test::GetSetup setup;
  setup.environment = {"XDG_DATA_HOME=" + (scratch / "data").string()};
  setup.program = site.program;
  return test::RunGet(arguments, (scratch / "run").string(), setup);
}

// The pages from 1 that list at least kMaterials; the relay keeps the site's answers from then.
bool Prepare(Site& s) {
  if (s.demo.Host().empty()) return false;
  s.relay = std::make_unique<test::SiteRelay>(s.demo.Host());
  for (int last = 1; last <= 20; ++last) {
    s.pages = "1-" + std::to_string(last);
    const test::GetRun run = Run(s, s.pages);
    if (run.status != 0) return false;
    if (LinesOf(run.out) >= kMaterials) {
      s.relay->RememberAnswers();
      return Run(s, s.pages).status == 0 && Run(s, "1").status == 0;
    }
  }
  return false;
}

// Milliseconds of processor time per material between a run of page 1 and one of all the pages.
double ProgramMsPerMaterial(const Site& site) {
  const test::GetRun small = Run(site, "1");
  const test::GetRun large = Run(site, site.pages);
  const double materials = static_cast<double>(LinesOf(large.out)) - LinesOf(small.out);
  if (small.status != 0 || large.status != 0 || materials <= 0) return 0;
  return (large.cpuSeconds - small.cpuSeconds) * 1000 / materials;
}

std::vector<std::vector<char>> SavedPictures() {
  std::vector<std::vector<char>> pictures;
  for (const auto& entry : fs::directory_iterator(Scratch() / "out")) {
    std::ifstream file(entry.path(), std::ios::binary);
    pictures.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return pictures;
}

double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The bare work on one picture: a decode, its MD5, one flushed write into a new file.
bool BareWork(const std::vector<char>& bytes, const fs::path& path) {
  const QImage image =
      QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool digested =
      EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) == 1;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written =
      fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return !image.isNull() && digested && written;
}

// Milliseconds of processor time per picture for the bare work on `pictures`.
double FloorMsPerPicture(const std::vector<std::vector<char>>& pictures) {
  const fs::path folder = Scratch() / "floor";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const double start = ThreadCpuMs();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!BareWork(pictures[i], folder / (std::to_string(i) + ".png"))) return 0;
  }
  const double spent = ThreadCpuMs() - start;
  fs::remove_all(folder);
  return spent / static_cast<double>(pictures.size());
}

}  // namespace

int main(int argc, char** argv) {
  Site site;
  if (argc > 1) site.program = argv[1];
  if (!Prepare(site)) {
    std::fprintf(stderr, "the demo site did not list %zu materials\n", kMaterials);
    return 1;
  }
  std::vector<double> program;
  std::vector<double> floor;
  for (int run = 0; run < kRuns; ++run) {
    program.push_back(ProgramMsPerMaterial(site));
    const std::vector<std::vector<char>> pictures = SavedPictures();
    floor.push_back(pictures.empty() ? 0 : FloorMsPerPicture(pictures));
    std::printf("run %d: tuxia-get %.3f ms a material, floor %.3f ms a picture (%zu pictures)\n",
                run + 1, program.back(), floor.back(), pictures.size());
  }
  fs::remove_all(Scratch());
  const double ours = Median(program);
  const double bare = Median(floor);
  if (ours <= 0 || bare <= 0) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  std::printf(
      "processor time a material: median %.3f ms, floor %.3f ms (--pages %s), time / floor = "
      "%.2f (aim at most %.1f: %s)\n",
      ours, bare, site.pages.c_str(), ours / bare, kAim, ours / bare <= kAim ? "met" : "not met");
  return 0;
}
