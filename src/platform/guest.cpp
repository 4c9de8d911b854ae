/*
 * Runs one 32-bit x86 guest in Unicorn behind free functions shaped like VirtualAlloc, VirtualFree
 * and a call into guest code. Engine, built on first use by TheEngine, owns the Unicorn handle, a
 * map from each allocation's base to the host pages Unicorn maps directly, and a trap page whose
 * code hook turns a jump to a stub address into a host function call. Call pushes the arguments
 * and a return to the sentinel, then runs until the sentinel while a block hook charges each
 * block's bytes against the budget. Every public function gives 0, false, empty or nothing when
 * the engine did not start.
 */
#include "platform/guest.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tuxia::platform {
namespace {

// Guest address map. Allocations lie in [kLowest, kHighest), as user memory does on 32-bit
// Windows; the trap range above holds the return sentinel and the host stubs.
constexpr std::uint32_t kLowest = 0x00010000;
constexpr std::uint32_t kHighest = 0x7FFD0000;
constexpr std::uint32_t kGranularity = 0x10000;
constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kTrapBase = 0x7FFE0000;
constexpr std::uint32_t kTrapSize = 0x10000;
// Calls made by Call return here; Dispatch ignores this address, and uc_emu_start stops on
// reaching it.
constexpr std::uint32_t kSentinel = kTrapBase;
// Stub n lies at 0x7FFE0010 + 4 * n, so the page holds (0x10000 - 0x10) / 4 = 16380 stubs.
constexpr std::uint32_t kFirstStub = kTrapBase + 0x10;
constexpr std::uint32_t kStubSize = 4;
constexpr std::uint32_t kStubCount = (kTrapSize - 0x10) / kStubSize;
// Caps both a stub's argument count and the arguments one Call pushes; 64 arguments make a stdcall
// return remove 256 bytes.
constexpr unsigned kMostStubArguments = 64;
constexpr std::uint32_t kStackSize = 0x100000;

// Rounds up to a multiple of alignment: (0x1234, 0x1000) gives 0x2000, and 0 stays 0. It works in
// 64 bits, so a 32-bit address plus a size cannot wrap.
std::uint64_t AlignUp64(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Little-endian; the top byte is widened first, so shifting it by 24 cannot reach an int's sign
// bit.
std::uint32_t Load32(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
}

void Store32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Zero-filled host pages, reserved lazily so that a large guest allocation costs nothing until
// it is written.
class HostPages {
 public:
  // Anonymous pages read as zero, and with MAP_NORESERVE they take host memory only once touched.
  // A failed mapping leaves data() null, which every caller checks.
  explicit HostPages(std::size_t size)
      : size_(size),
        data_(
            static_cast<std::uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {
    if (data_ == MAP_FAILED) data_ = nullptr;
  }
  // The moved-from object gets a null pointer, so only one owner unmaps; assignment is deleted, so
  // the map and the optional build these in place by moving.
  HostPages(HostPages&& other) noexcept : size_(other.size_), data_(other.data_) {
    other.data_ = nullptr;
  }
  HostPages(const HostPages&) = delete;
  HostPages& operator=(const HostPages&) = delete;
  HostPages& operator=(HostPages&&) = delete;
  ~HostPages() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::uint8_t* data_;
};

// Reads until end of file or a read error, keeping what was read; a file that cannot be opened
// gives an empty string.
std::string ReadWhole(const char* path) {
  std::string text;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return text;
  char chunk[16384];
  for (ssize_t got; (got = read(file, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(file);
  return text;
}

// The next field of `line` separated by spaces, taken from its front.
std::string_view NextField(std::string_view& line) {
  // Skips leading spaces and takes up to the next space: "  ab cd" gives "ab" and leaves " cd".
  // With no field left, both the field and the line are empty.
  const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
  const std::size_t end = std::min(line.find(' ', start), line.size());
  const std::string_view field = line.substr(start, end - start);
  line.remove_prefix(end);
  return field;
}

// The addresses of a line of /proc/self/maps when it is an anonymous mapping that is writable
// and executable: "start-end rwxp offset device 0", with no name.
std::optional<std::pair<std::uintptr_t, std::uintptr_t>> AnonymousCode(std::string_view line) {
  const std::string_view range = NextField(line);
  const std::string_view perms = NextField(line);
  // Offset and device are skipped, so the fifth field is the inode.
  NextField(line);
  NextField(line);
  const std::string_view inode = NextField(line);
  // A sixth field is the mapping's name, such as a path or [heap], so any line that has one is
  // refused.
  if (perms != "rwxp" || inode != "0" || !NextField(line).empty()) return std::nullopt;
  const std::size_t dash = range.find('-');
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  if (dash == std::string_view::npos ||
      std::from_chars(range.data(), range.data() + dash, start, 16).ec != std::errc() ||
      std::from_chars(range.data() + dash + 1, range.data() + range.size(), end, 16).ec !=
          std::errc()) {
    return std::nullopt;
  }
  return std::pair{start, end};
}

// Walks /proc/self/maps line by line and advises MADV_NOHUGEPAGE on each range that AnonymousCode
// accepts; an unreadable file or a failing madvise is ignored.
void AskSmallPagesForCode() {
  const std::string maps = ReadWhole("/proc/self/maps");
  for (std::string_view rest = maps; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const auto code = AnonymousCode(rest.substr(0, end));
    // Drops the line and its newline; a last line without a newline is dropped whole.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!code) continue;
    madvise(reinterpret_cast<void*>(code->first), code->second - code->first, MADV_NOHUGEPAGE);
  }
}

// Unicorn asks for huge pages for its buffer of translated code, and writes the first bytes into
// it as it starts: that alone would take a 2 MiB page, where the code translated for a skin fills
// a few pages. While a guest starts, no new page is huge; once it has started, its buffers (the
// only anonymous mappings that are writable and executable) ask for small pages from then on.
class SmallCodePages {
 public:
  // PR_GET_THP_DISABLE gives 1 when huge pages are already off for the process; the setting is
  // then left alone both here and in the destructor.
  SmallCodePages() : wasDisabled_(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) {
    if (!wasDisabled_) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  }
  SmallCodePages(const SmallCodePages&) = delete;
  SmallCodePages& operator=(const SmallCodePages&) = delete;
  ~SmallCodePages() {
    // The advice is given while huge pages are still off, so the code buffers already carry it
    // when huge pages are allowed again.
    AskSmallPagesForCode();
    if (!wasDisabled_) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  }

 private:
  bool wasDisabled_;
};

// The stub at kFirstStub + 4 * n is stubs_[n].
struct Stub {
  unsigned argumentCount;
  Convention convention;
  HostFunction function;
};

// Only these four protections are accepted; any other value, flag combinations included, gives 0,
// which VirtualAlloc refuses.
std::uint32_t PermissionsOf(std::uint32_t protect) {
  switch (protect) {
    case PAGE_READONLY:
      return UC_PROT_READ;
    case PAGE_READWRITE:
      return UC_PROT_READ | UC_PROT_WRITE;
    case PAGE_EXECUTE_READ:
      return UC_PROT_READ | UC_PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
      return UC_PROT_ALL;
    default:
      return 0;
  }
}

class Engine {
 public:
  Engine() {
    // It lives to the end of the constructor, so every return below, the failed ones included,
    // advises and restores the huge page setting.
    const SmallCodePages smallCodePages;
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc_) != UC_ERR_OK) {
      // A null handle keeps the destructor from closing a handle that was never opened; ready_
      // stays false, so TheEngine gives null.
      uc_ = nullptr;
      return;
    }
    if (!MapTrapRange() || !CountBlocks()) return;
    // This is the first allocation, so FindFree places it at kLowest: the stack spans 0x10000 to
    // 0x110000 and ESP starts at 0x10FFF0.
    const std::uint32_t stack = Allocate(0, kStackSize, UC_PROT_READ | UC_PROT_WRITE);
    if (stack == 0) return;
    const std::uint32_t top = stack + kStackSize - 0x10;
    ready_ = uc_reg_write(uc_, UC_X86_REG_ESP, &top) == UC_ERR_OK;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    if (uc_ != nullptr) uc_close(uc_);
  }

  bool ready() const { return ready_; }

  // Maps zeroed host pages into the guest and returns their base, which may lie below address.
  // With an address, the base is rounded down to 64 KiB and the end up to 4 KiB, so address
  // 0x123456 with size 0x100 maps 0x120000 to 0x124000, but only if that range lies in [kLowest,
  // kHighest) and overlaps no allocation. With address 0, the size is rounded up to 4 KiB and
  // placed first fit. A size of 0 gives 0.
  std::uint32_t Allocate(std::uint32_t address, std::uint32_t size, std::uint32_t permissions) {
    if (size == 0) return 0;
    std::uint64_t base = address & ~(kGranularity - 1);
    std::uint64_t end = AlignUp64(std::uint64_t{address} + size, kPage);
    if (address == 0) {
      const std::optional<std::uint64_t> free = FindFree(AlignUp64(size, kPage));
      if (!free) return 0;
      base = *free;
      end = base + AlignUp64(size, kPage);
    } else if (base < kLowest || end > kHighest || !IsFree(base, end)) {
      return 0;
    }
    // On a failure below, pages unmaps itself. On success the map owns it, and Unicorn reads and
    // writes these very bytes, so host views and the guest see the same memory.
    HostPages pages(end - base);
    if (pages.data() == nullptr ||
        uc_mem_map_ptr(uc_, base, pages.size(), permissions, pages.data()) != UC_ERR_OK) {
      return 0;
    }
    regions_.emplace(static_cast<std::uint32_t>(base), std::move(pages));
    return static_cast<std::uint32_t>(base);
  }

  // Only an allocation's exact base releases it; an address inside one gives false.
  bool Release(std::uint32_t address) {
    const auto region = regions_.find(address);
    if (region == regions_.end()) return false;
    const std::uint64_t end = std::uint64_t{address} + region->second.size();
    // Code translated from this memory must not run again when new memory takes its place.
    uc_ctl_remove_cache(uc_, std::uint64_t{address}, end);
    // Unicorn unmaps the range before the map entry frees the host pages it points to.
    uc_mem_unmap(uc_, address, region->second.size());
    regions_.erase(region);
    return true;
  }

  // upper_bound finds the first allocation starting above address, so the one before it is the
  // only candidate. The check is done in 64 bits and within one allocation: with an allocation at
  // 0x20000 of 0x3000 bytes, View(0x22FFE, 4) is empty even if another allocation starts at
  // 0x23000. The trap page is not in regions_, so no view reaches it.
  std::span<std::uint8_t> View(std::uint32_t address, std::uint32_t size) {
    if (size == 0) return {};
    auto region = regions_.upper_bound(address);
    if (region == regions_.begin()) return {};
    --region;
    const std::uint64_t offset = address - region->first;
    if (offset + size > region->second.size()) return {};
    return {region->second.data() + offset, size};
  }

  std::uint64_t AllocatedBytes() const {
    std::uint64_t total = 0;
    for (const auto& [base, pages] : regions_) total += pages.size();
    return total;
  }

  // Stubs are never removed, so a new stub takes the next slot; the third is at 0x7FFE0018. Gives
  // 0 once 16380 stubs exist or with more than 64 arguments.
  std::uint32_t AddStub(unsigned argumentCount, Convention convention, HostFunction function) {
    if (stubs_.size() == kStubCount || argumentCount > kMostStubArguments) return 0;
    stubs_.push_back(Stub{argumentCount, convention, std::move(function)});
    const std::uint32_t stub = kFirstStub + kStubSize * (stubs_.size() - 1);
    WriteStubCode(stub, stubs_.back());
    return stub;
  }

  bool ReplaceStub(std::uint32_t stub, unsigned argumentCount, Convention convention,
                   HostFunction function) {
    const std::optional<std::size_t> index = StubIndex(stub);
    if (!index || argumentCount > kMostStubArguments) return false;
    stubs_[*index] = Stub{argumentCount, convention, std::move(function)};
    WriteStubCode(stub, stubs_[*index]);
    // The return's immediate may have changed, and without this Unicorn would keep running its
    // earlier translation of these four bytes.
    uc_ctl_remove_cache(uc_, std::uint64_t{stub}, std::uint64_t{stub} + kStubSize);
    return true;
  }

  // Refuses while a call runs, so a host function reached through a stub cannot start another.
  std::optional<std::uint32_t> Call(std::uint32_t function,
                                    std::span<const std::uint32_t> arguments) {
    if (running_) return std::nullopt;
    std::uint32_t saved = 0;
    uc_reg_read(uc_, UC_X86_REG_ESP, &saved);
    // The return address and then the arguments go below the current ESP. With ESP 0x10FFF0 and
    // two arguments, sp is 0x10FFE4: the sentinel sits there, the first argument at 0x10FFE8 and
    // the second at 0x10FFEC. A store that falls outside an allocation fails the call before it
    // runs.
    const std::uint32_t sp = saved - 4 * static_cast<std::uint32_t>(arguments.size() + 1);
    if (arguments.size() > kMostStubArguments || !Store(sp, kSentinel)) return std::nullopt;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (!Store(sp + 4 + 4 * static_cast<std::uint32_t>(i), arguments[i])) return std::nullopt;
    }
    uc_reg_write(uc_, UC_X86_REG_ESP, &sp);
    running_ = true;
    faulted_ = false;
    spent_ = 0;
    // Runs from function until EIP reaches the sentinel; a timeout of 0 and a count of 0 set no
    // limit here, since OnBlock keeps the budget.
    const uc_err result = uc_emu_start(uc_, function, kSentinel, 0, 0);
    running_ = false;
    std::uint32_t eip = 0;
    std::uint32_t eax = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
    uc_reg_read(uc_, UC_X86_REG_EAX, &eax);
    // ESP returns to its value from before the call, whatever the callee popped.
    uc_reg_write(uc_, UC_X86_REG_ESP, &saved);
    // A stop asked for by Fault can end the run without an error code, so faulted_ and EIP are
    // checked as well.
    if (result != UC_ERR_OK || faulted_ || eip != kSentinel) return std::nullopt;
    return eax;
  }

  void SetBudget(std::uint64_t instructions) { budget_ = instructions; }

 private:
  // The guest can read and execute the trap page but not write it; the host writes stub code
  // through trap_. The code hook covers the whole page, so Dispatch sees every instruction there
  // before it runs.
  bool MapTrapRange() {
    HostPages pages(kTrapSize);
    if (pages.data() == nullptr) return false;
    // Anything but a stub or the sentinel traps before it runs; int3 is there for clarity.
    std::memset(pages.data(), 0xCC, pages.size());
    if (uc_mem_map_ptr(uc_, kTrapBase, kTrapSize, UC_PROT_READ | UC_PROT_EXEC, pages.data()) !=
        UC_ERR_OK) {
      return false;
    }
    trap_.emplace(std::move(pages));
    uc_hook hook = 0;
    return uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Engine::OnTrap), this,
                       kTrapBase, kTrapBase + kTrapSize - 1) == UC_ERR_OK;
  }

  // The budget is kept by the bytes of the code blocks a call enters, one check per block: the
  // emulator's own instruction count checks every instruction, which makes translating and
  // running guest code about twice as dear. No instruction is shorter than a byte, so a call
  // stops within the budget's instructions, or in the block under way when it runs out.
  bool CountBlocks() {
    uc_hook hook = 0;
    // A begin above the end, 1 and 0, asks Unicorn to report every block, wherever it lies.
    return uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Engine::OnBlock), this,
                       1, 0) == UC_ERR_OK;
  }

  // First fit in address order: the candidate starts at kLowest and moves past each allocation, to
  // its end rounded up to 64 KiB, until a gap holds size. With only the stack mapped, a request
  // for 0x5000 moves the candidate to 0x110000 and gets it.
  std::optional<std::uint64_t> FindFree(std::uint64_t size) const {
    std::uint64_t candidate = kLowest;
    for (const auto& [base, pages] : regions_) {
      if (candidate + size <= base) break;
      candidate = std::max(candidate, AlignUp64(std::uint64_t{base} + pages.size(), kGranularity));
    }
    if (candidate + size > kHighest) return std::nullopt;
    return candidate;
  }

  // Ranges are half-open: the range is free when the next allocation starts at or after end and
  // the one before it ends at or before begin.
  bool IsFree(std::uint64_t begin, std::uint64_t end) const {
    const auto next = regions_.lower_bound(static_cast<std::uint32_t>(begin));
    if (next != regions_.end() && next->first < end) return false;
    if (next == regions_.begin()) return true;
    const auto previous = std::prev(next);
    return previous->first + previous->second.size() <= begin;
  }

  bool Store(std::uint32_t address, std::uint32_t value) {
    const std::span<std::uint8_t> bytes = View(address, 4);
    if (bytes.empty()) return false;
    Store32(bytes.data(), value);
    return true;
  }

  // Accepts only the 4-byte slot of a stub that has been handed out, so 0x7FFE0016 and the
  // sentinel both give nothing.
  std::optional<std::size_t> StubIndex(std::uint32_t address) const {
    if (address < kFirstStub || (address - kFirstStub) % kStubSize != 0) return std::nullopt;
    const std::size_t index = (address - kFirstStub) / kStubSize;
    if (index >= stubs_.size()) return std::nullopt;
    return index;
  }

  // A stub is the return that its convention asks for; the host function runs just before it.
  void WriteStubCode(std::uint32_t stub, const Stub& entry) {
    // Stdcall with three arguments writes C2 0C 00 90, a ret 12 followed by a nop; cdecl, and
    // stdcall with no arguments, write C3 and three nops.
    std::uint8_t* code = trap_->data() + (stub - kTrapBase);
    const std::uint32_t removed =
        entry.convention == Convention::Stdcall ? 4 * entry.argumentCount : 0;
    const std::uint8_t ret[] = {0xC2, static_cast<std::uint8_t>(removed),
                                static_cast<std::uint8_t>(removed >> 8), 0x90};
    const std::uint8_t plainRet[] = {0xC3, 0x90, 0x90, 0x90};
    std::memcpy(code, removed == 0 ? plainRet : ret, kStubSize);
  }

  // Charges the entered block's bytes to the running call and faults once they pass the budget:
  // with a budget of 100, blocks of 60 and 50 bytes stop the call at the second block.
  static void OnBlock(uc_engine*, std::uint64_t, std::uint32_t size, void* self) {
    auto* engine = static_cast<Engine*>(self);
    engine->spent_ += size;
    if (engine->spent_ > engine->budget_) engine->Fault();
  }

  static void OnTrap(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
    static_cast<Engine*>(self)->Dispatch(static_cast<std::uint32_t>(address));
  }

  void Dispatch(std::uint32_t address) {
    // The run ends at the sentinel through uc_emu_start's stop address, so there is nothing to do
    // here.
    if (address == kSentinel) return;
    const std::optional<std::size_t> index = StubIndex(address);
    // Any other address in the page faults, whether it is a slot without a stub or the middle of a
    // stub.
    if (!index) return Fault();
    // A copy, so the function stays alive even if it adds or replaces stubs and stubs_ changes.
    const Stub stub = stubs_[*index];
    std::uint32_t esp = 0;
    // ESP points at the guest caller's return address, and the arguments lie above it, first one
    // lowest.
    uc_reg_read(uc_, UC_X86_REG_ESP, &esp);
    std::vector<std::uint32_t> arguments(stub.argumentCount);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::span<std::uint8_t> bytes = View(esp + 4 + 4 * static_cast<std::uint32_t>(i), 4);
      if (bytes.empty()) return Fault();
      arguments[i] = Load32(bytes.data());
    }
    const std::uint32_t eax = stub.function(arguments);
    // EAX is set before the stub's ret runs, so the guest sees it as the call's result.
    uc_reg_write(uc_, UC_X86_REG_EAX, &eax);
  }

  void Fault() {
    faulted_ = true;
    uc_emu_stop(uc_);
  }

  uc_engine* uc_ = nullptr;
  bool ready_ = false;
  bool running_ = false;
  bool faulted_ = false;
  std::uint64_t budget_ = 10'000'000;
  std::uint64_t spent_ = 0;  // bytes of the blocks the running call has entered
  // Empty until MapTrapRange succeeds, because HostPages has no empty state of its own.
  std::optional<HostPages> trap_;
  // Keyed by base address; FindFree, IsFree and View rely on this order.
  std::map<std::uint32_t, HostPages> regions_;
  std::vector<Stub> stubs_;
};

// Built once, on first use. If setup failed, the engine stays unready and every caller gets null,
// with no retry.
Engine* TheEngine() {
  static Engine engine;
  return engine.ready() ? &engine : nullptr;
}

}  // namespace

std::uint32_t VirtualAlloc(std::uint32_t address, std::uint32_t size, std::uint32_t allocationType,
                           std::uint32_t protect) {
  Engine* engine = TheEngine();
  const std::uint32_t permissions = PermissionsOf(protect);
  // Only MEM_COMMIT | MEM_RESERVE together (0x3000) is accepted, so reserving without committing
  // is refused.
  if (engine == nullptr || allocationType != (MEM_COMMIT | MEM_RESERVE) || permissions == 0) {
    return 0;
  }
  return engine->Allocate(address, size, permissions);
}

bool VirtualFree(std::uint32_t address, std::uint32_t size, std::uint32_t freeType) {
  Engine* engine = TheEngine();
  return engine != nullptr && size == 0 && freeType == MEM_RELEASE && engine->Release(address);
}

std::span<std::uint8_t> Memory(std::uint32_t address, std::uint32_t size) {
  Engine* engine = TheEngine();
  return engine == nullptr ? std::span<std::uint8_t>() : engine->View(address, size);
}

// Copies all of out or nothing, since the range must lie inside one allocation. An empty out
// succeeds even without an engine.
bool Read(std::uint32_t address, std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  const std::span<std::uint8_t> source = Memory(address, static_cast<std::uint32_t>(out.size()));
  if (source.empty() || source.size() != out.size()) return false;
  std::memcpy(out.data(), source.data(), out.size());
  return true;
}

bool Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  const std::span<std::uint8_t> target = Memory(address, static_cast<std::uint32_t>(bytes.size()));
  if (target.empty() || target.size() != bytes.size()) return false;
  std::memcpy(target.data(), bytes.data(), bytes.size());
  return true;
}

std::optional<std::uint32_t> Read32(std::uint32_t address) {
  std::uint8_t bytes[4];
  if (!Read(address, bytes)) return std::nullopt;
  return Load32(bytes);
}

bool Write32(std::uint32_t address, std::uint32_t value) {
  std::uint8_t bytes[4];
  Store32(bytes, value);
  return Write(address, bytes);
}

std::uint64_t AllocatedBytes() {
  Engine* engine = TheEngine();
  return engine == nullptr ? 0 : engine->AllocatedBytes();
}

std::uint32_t AddStub(unsigned argumentCount, Convention convention, HostFunction function) {
  Engine* engine = TheEngine();
  return engine == nullptr ? 0 : engine->AddStub(argumentCount, convention, std::move(function));
}

bool ReplaceStub(std::uint32_t stub, unsigned argumentCount, Convention convention,
                 HostFunction function) {
  Engine* engine = TheEngine();
  return engine != nullptr &&
         engine->ReplaceStub(stub, argumentCount, convention, std::move(function));
}

std::optional<std::uint32_t> Call(std::uint32_t function,
                                  std::span<const std::uint32_t> arguments) {
  Engine* engine = TheEngine();
  if (engine == nullptr) return std::nullopt;
  return engine->Call(function, arguments);
}

// Ignored when the engine failed to start. OnBlock reads the budget at each block, so the new
// value also applies to a call already running.
void SetInstructionBudget(std::uint64_t instructions) {
  if (Engine* engine = TheEngine()) engine->SetBudget(instructions);
}

}  // namespace tuxia::platform
