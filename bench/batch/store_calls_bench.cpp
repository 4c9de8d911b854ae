// The system calls that the store makes for each material saved under a name that every picture
// shares ('pic.{ext}'), in a run that fills a folder with 200 pictures beside one that fills it
// with 1,200: the calls of a save must not grow with the pictures already under its name. Also a
// second run over the full folder, whose pictures are all present. The saves run in a child
// process that this one follows with ptrace, counting every system call from the first save to
// the child's end. Prints the calls per material, the commonest calls, and the ratios (aim: at
// most 1.5).
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/store.h"

namespace {

namespace fs = std::filesystem;

// Distinct pictures of distinct sizes, but for every eighth, as long as the one before it.
std::vector<tuxia::Bytes> Pictures(int count) {
  std::vector<tuxia::Bytes> pictures;
  for (int i = 0; i < count; ++i) {
    const int sized = i % 8 == 7 ? i - 1 : i;
    tuxia::Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes.resize(3000 + static_cast<std::size_t>(sized) * 7, static_cast<std::uint8_t>(i));
    bytes[8] = static_cast<std::uint8_t>(i >> 8);
    pictures.push_back(std::move(bytes));
  }
  return pictures;
}

// Saves every picture in `folder` under 'pic.{ext}', in a child stopped until it is followed.
pid_t StartSaving(const std::string& folder, const std::vector<tuxia::Bytes>& pictures) {
  const pid_t child = fork();
  if (child != 0) return child;
  std::string error;
  tuxia::batch::Naming naming;
  naming.name = *tuxia::batch::NameTemplate::Parse("pic.{ext}", &error);
  tuxia::batch::PictureStore store(folder, naming);
  ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  raise(SIGSTOP);
  int failed = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    tuxia::batch::Material material;
    material.row = {std::to_string(i + 1), "t", "http://host/sucai/1.html", ""};
    tuxia::batch::Picture picture;
    picture.bytes = pictures[i];
    failed += store.Save(material, picture).outcome == tuxia::batch::SaveOutcome::kFailed;
  }
  _exit(failed == 0 ? 0 : 1);
}

struct Calls {
  long total = 0;
  std::map<long, long> byNumber;
  bool ok = false;
};

// Counts the system calls of the stopped child `child` until its end.
Calls Follow(pid_t child) {
  Calls calls;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return calls;
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int signal = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, signal);
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal = 0;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
        info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      ++calls.total;
      ++calls.byNumber[static_cast<long>(info.entry.nr)];
    }
  }
  calls.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return calls;
}

std::string CallName(long number) {
  static const std::map<long, std::string> kNames = {
      {SYS_openat, "openat"},       {SYS_newfstatat, "newfstatat (lstat)"},
      {SYS_fstat, "fstat"},         {SYS_read, "read"},
      {SYS_write, "write"},         {SYS_close, "close"},
      {SYS_fsync, "fsync"},         {SYS_linkat, "linkat"},
      {SYS_renameat2, "renameat2"}, {SYS_rename, "rename"},
      {SYS_unlink, "unlink"},       {SYS_getdents64, "getdents64"},
      {SYS_statx, "statx"},         {SYS_exit_group, "exit_group"},
  };
  const auto found = kNames.find(number);
  return found == kNames.end() ? "call " + std::to_string(number) : found->second;
}

// The calls per material of saving `pictures` into `folder`; 0 when the saves failed.
double CallsPerMaterial(const std::string& label, const std::string& folder,
                        const std::vector<tuxia::Bytes>& pictures) {
  const Calls calls = Follow(StartSaving(folder, pictures));
  if (!calls.ok) {
    std::printf("%s: the saves failed\n", label.c_str());
    return 0;
  }
  const double perMaterial =
      static_cast<double>(calls.total) / static_cast<double>(pictures.size());
  std::printf("%s: %ld calls, %.1f per material:", label.c_str(), calls.total, perMaterial);
  std::vector<std::pair<long, long>> commonest(calls.byNumber.begin(), calls.byNumber.end());
  std::sort(commonest.begin(), commonest.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < commonest.size() && i < 5; ++i) {
    std::printf(" %s %.1f", CallName(commonest[i].first).c_str(),
                static_cast<double>(commonest[i].second) / static_cast<double>(pictures.size()));
  }
  std::printf("\n");
  return perMaterial;
}

}  // namespace

int main() {
  std::string root = (fs::temp_directory_path() / "tuxia-store-calls-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  constexpr double kAim = 1.5;
  std::map<int, std::pair<double, double>> perMaterial;  // files -> first run, second run
  for (const int files : {200, 1200}) {
    const std::string folder = root + "/" + std::to_string(files);
    std::error_code error;
    fs::create_directory(folder, error);
    const std::vector<tuxia::Bytes> pictures = Pictures(files);
    const std::string label = "'pic.{ext}', " + std::to_string(files) + " materials";
    perMaterial[files] = {CallsPerMaterial(label + " into an empty folder", folder, pictures),
                          CallsPerMaterial(label + " again, all present", folder, pictures)};
  }
  std::error_code error;
  fs::remove_all(root, error);
  const auto ratio = [&](double large, double small, const char* what) {
    if (large <= 0 || small <= 0) return false;
    const double value = large / small;
    std::printf(
        "calls per material at 1,200 files / at 200 files, %s = %.2f (aim: at most %.1f: %s)\n",
        what, value, kAim, value <= kAim ? "met" : "NOT met");
    return true;
  };
  const bool first = ratio(perMaterial[1200].first, perMaterial[200].first, "filling the folder");
  const bool second = ratio(perMaterial[1200].second, perMaterial[200].second, "all present");
  return first && second ? 0 : 1;
}
