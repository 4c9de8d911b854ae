// Fetches a 100 KB page from a local keep-alive server with WebRequest and with a bare libcurl
// easy loop, in the same run, and prints how much slower WebRequest is. The server runs in a
// process of its own, so that the figures are the CPU time of the client alone (the benchmark's
// process, all its threads); each benchmark is repeated, and the spread is printed beside the
// median.
// Fairness: both sides fetch the same page from the same server over one kept-alive connection
// and hand it over as a new string; only WebRequest's own work (header text, the exchange's
// stages, decoding) is extra.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "net/web_request.h"
#include "support/ratio_reporter.h"

namespace {

const std::string kPage = [] {
  std::string page = "<html><head><title>bench</title></head><body>";
  while (page.size() < 100 * 1024 - 14) page += "<p>material row</p>";
  page.resize(100 * 1024 - 14);
  return page + "</body></html>";
}();

// The page server in a child process, forked before the benchmark makes any thread; it serves
// until the parent ends it by its pid.
class PageServer {
 public:
  PageServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      Serve(pipeFds[1]);
      _exit(0);
    }
    close(pipeFds[1]);
    if (pid_ < 0 || read(pipeFds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(pipeFds[0]);
  }
  ~PageServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  bool Running() const { return port_ > 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

 private:
  static void Serve(int portPipe) {
    httplib::Server server;
    server.set_keep_alive_max_count(1000000);
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPage, "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (write(portPipe, &port, sizeof port) != sizeof port) return;
    close(portPipe);
    server.listen_after_bind();
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

PageServer* server = nullptr;

PageServer& Server() { return *server; }

void BM_WebRequest(benchmark::State& state) {
  const std::string url = Server().Url();
  for (auto _ : state) {
    const std::string page = tuxia::WebRequest(url);
    if (page.size() != kPage.size()) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPage.size()));
}

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One easy handle for the whole loop (its connection stays open); each fetch hands its page to
// the caller as a new string, as WebRequest does.
void BM_BareCurl(benchmark::State& state) {
  const std::string url = Server().Url();
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  for (auto _ : state) {
    std::string page;
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    if (curl_easy_perform(easy) != CURLE_OK || page.size() != kPage.size()) {
      state.SkipWithError("curl failed");
    }
    benchmark::DoNotOptimize(page.data());
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPage.size()));
}

// For reference: the same loop writing every page over one buffer that stays allocated.
void BM_BareCurlOneBuffer(benchmark::State& state) {
  const std::string url = Server().Url();
  CURL* easy = curl_easy_init();
  std::string page;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
  for (auto _ : state) {
    page.clear();
    if (curl_easy_perform(easy) != CURLE_OK || page.size() != kPage.size()) {
      state.SkipWithError("curl failed");
    }
    benchmark::DoNotOptimize(page.data());
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPage.size()));
}

// Repeated and interleaved (see main) so that a load that changes during the run falls on all
// three alike; the ratio is taken between medians.
BENCHMARK(BM_WebRequest)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK(BM_BareCurl)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK(BM_BareCurlOneBuffer)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  PageServer pageServer;
  if (!pageServer.Running()) return 1;
  server = &pageServer;
  // Interleaving is on unless the command line says otherwise (a later flag wins).
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  tuxia::bench::RatioReporter reporter;  // CPU time of this process: the client's work only
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_WebRequest", "BM_BareCurl", "BM_BareCurlOneBuffer"}) {
    std::printf(
        "%s: median %.1f us CPU per fetch, spread over repetitions %.1f%% (stddev / "
        "mean)\n",
        name, reporter.Time(name), 100 * reporter.Spread(name));
  }
  constexpr double kAim = 1.2;
  for (const char* bare : {"BM_BareCurl", "BM_BareCurlOneBuffer"}) {
    const double ratio = reporter.PrintRatio(
        std::string("WebRequest / ") + bare + ", median CPU time per 100 KB fetch", "BM_WebRequest",
        bare);
    if (std::string(bare) == "BM_BareCurl") {
      std::printf("  aim: at most %.1fx: %s\n", kAim,
                  ratio <= 0      ? "not run"
                  : ratio <= kAim ? "met"
                                  : "NOT met");
    }
  }
  benchmark::Shutdown();
  return 0;
}
