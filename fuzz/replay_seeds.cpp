// In the ordinary build a fuzz target is linked with this driver instead of libFuzzer: it feeds
// the target every file of one seed folder, in name order, so that CTest replays the seeds with
// the target's own checks (a broken check aborts). No seeds at all is a failure too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " SEED_FOLDER\n";
    return 2;
  }
  std::vector<std::filesystem::path> seeds;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(argv[1], error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file()) seeds.push_back(entry->path());
  }
  if (error || seeds.empty()) {
    std::cerr << "no seeds in " << argv[1] << "\n";
    return 1;
  }
  std::sort(seeds.begin(), seeds.end());
  for (const std::filesystem::path& seed : seeds) {
    std::ifstream file(seed, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::cout << seed.filename().string() << std::endl;  // names the seed should the target abort
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::cout << seeds.size() << " seeds held\n";
  return 0;
}
