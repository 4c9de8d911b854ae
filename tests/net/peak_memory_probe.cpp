// peak_memory_probe page|bytes|picture URL: fetches URL once as the program would (a web
// request for its text, one that also asks for the bytes, or an image download) and prints the
// size of what it got, whether the status holds the 713 text, and the process's peak resident
// memory in KiB (VmHWM), so that a test can judge the peak of that one fetch.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "net/web_request.h"
#include "platform/internet_client.h"
#include "text/codepage.h"

namespace {

long PeakKibibytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view mode = argv[1];
  std::size_t size = 0;
  std::string status;
  if (mode == "picture") {
    size = tuxia::platform::InternetGetBytes(argv[2]).size();
  } else {
    tuxia::Bytes bytes;
    tuxia::WebRequestArgs args;
    args.statusText = &status;
    if (mode == "bytes") args.responseBytes = &bytes;
    const std::string text = tuxia::WebRequest(argv[2], args);
    size = mode == "bytes" ? bytes.size() : text.size();
  }
  const bool cut = status == tuxia::Gbk("713 读取数据失败!");
  std::printf("%zu %d %ld\n", size, cut ? 1 : 0, PeakKibibytes());
  return 0;
}
