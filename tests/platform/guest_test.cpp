// The guest x86-32 layer: memory, calls into guest code, host stubs and host modules.
#include "platform/guest.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/guest_modules.h"

namespace tuxia::platform {
namespace {

// Reserve and commit are always passed together, because VirtualAlloc here refuses MEM_RESERVE
// alone (see RefusesWhatWindowsWouldNotGive).
constexpr std::uint32_t kReserveCommit = MEM_COMMIT | MEM_RESERVE;

// Guest memory holding `code`; released by the test's end.
class GuestCode {
 public:
  // Base 0 lets the allocator choose the address, and the protection makes the bytes both writable
  // and runnable; failures are only EXPECTs, so the test goes on even when the address is 0.
  explicit GuestCode(const std::vector<std::uint8_t>& code)
      : address_(VirtualAlloc(0, static_cast<std::uint32_t>(code.size()), kReserveCommit,
                              PAGE_EXECUTE_READWRITE)) {
    EXPECT_NE(address_, 0u);
    EXPECT_TRUE(Write(address_, code));
  }
  // Copying is deleted because each object frees its allocation in its destructor, and a copy
  // would release the same guest address twice.
  GuestCode(const GuestCode&) = delete;
  GuestCode& operator=(const GuestCode&) = delete;
  ~GuestCode() { VirtualFree(address_, 0, MEM_RELEASE); }
  std::uint32_t address() const { return address_; }

 private:
  std::uint32_t address_;
};

// Little-endian bytes of value, lowest first, as x86 lays out immediates and addresses; e.g.
// 0x11223344 gives 44 33 22 11.
std::vector<std::uint8_t> Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Joins byte pieces in order; used to build instructions around Le32 operands.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A stdcall callee pops its own two 4-byte arguments with ret 8, so Call must leave esp where it
// found it.
const std::vector<std::uint8_t> kSubtractStdcall = {0x8B, 0x44, 0x24, 0x04,  // mov eax, [esp+4]
                                                    0x2B, 0x44, 0x24, 0x08,  // sub eax, [esp+8]
                                                    0xC2, 0x08, 0x00};       // ret 8
// Returns the guest stack pointer at entry, so tests can compare esp before and after other calls.
const std::vector<std::uint8_t> kStackPointer = {0x89, 0xE0, 0xC3};          // mov eax, esp; ret

// Equal esp readings around the subtract call show that Call restores the stack after a callee
// that pops its own arguments; 50 - 8 gives 42.
TEST(GuestCall, StdcallResultAndStackPointerRestored) {
  GuestCode subtract(kSubtractStdcall);
  GuestCode stackPointer(kStackPointer);
  const std::optional<std::uint32_t> before = Call(stackPointer.address(), {});
  const std::uint32_t arguments[] = {50, 8};
  EXPECT_EQ(Call(subtract.address(), arguments), 42u);
  EXPECT_EQ(Call(stackPointer.address(), {}), before);
}

// A call that uses up its instruction budget yields nullopt instead of hanging, and a later call
// under a larger budget still runs, so the guest is left usable.
TEST(GuestCall, EndlessLoopStopsAtTheBudgetAndTheGuestStaysUsable) {
  GuestCode loop({0xEB, 0xFE});  // jmp $
  GuestCode subtract(kSubtractStdcall);
  SetInstructionBudget(100'000);
  EXPECT_EQ(Call(loop.address(), {}), std::nullopt);
  // Restores a large budget so later calls, here and in later tests of the same process, are not
  // cut off at 100,000.
  SetInstructionBudget(10'000'000);
  const std::uint32_t arguments[] = {3, 1};
  EXPECT_EQ(Call(subtract.address(), arguments), 2u);
}

TEST(GuestCall, EachCallHasTheWholeBudget) {
  // mov ecx, 20000; dec ecx; jnz -3; mov eax, 1; ret: 40,003 instructions in blocks of 60,011
  // bytes, so that two calls fit a budget of 100,000 one at a time but not together.
  GuestCode countdown(
      {0xB9, 0x20, 0x4E, 0x00, 0x00, 0x49, 0x75, 0xFD, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3});
  SetInstructionBudget(100'000);
  EXPECT_EQ(Call(countdown.address(), {}), 1u);
  EXPECT_EQ(Call(countdown.address(), {}), 1u);
  // Restores the large budget so later tests do not run under the 100,000 limit.
  SetInstructionBudget(10'000'000);
}

// A read of an unmapped address, an invalid opcode and a call whose entry point is unmapped all
// end with nullopt instead of a value.
TEST(GuestCall, FaultsGiveNoResult) {
  GuestCode unmappedRead({0xA1, 0x10, 0x00, 0x00, 0x00, 0xC3});  // mov eax, [0x10]
  GuestCode invalid({0x0F, 0x0B});                               // ud2
  EXPECT_EQ(Call(unmappedRead.address(), {}), std::nullopt);
  EXPECT_EQ(Call(invalid.address(), {}), std::nullopt);
  EXPECT_EQ(Call(0x10, {}), std::nullopt);
}

TEST(GuestMemory, AllocatesAtAFreeAddressAndRefusesATakenOne) {
  const std::uint64_t bytesBefore = AllocatedBytes();
  const std::uint32_t first = VirtualAlloc(0x50000000, 0x1800, kReserveCommit, PAGE_READWRITE);
  ASSERT_EQ(first, 0x50000000u);
  // 0x1800 bytes round up to whole 4 KiB pages, so the count grows by 0x2000, two pages.
  EXPECT_EQ(AllocatedBytes(), bytesBefore + 0x2000);
  // 0x50001000 lies inside the first allocation's second page, so a fixed request there is refused
  // with 0.
  EXPECT_EQ(VirtualAlloc(0x50001000, 0x1000, kReserveCommit, PAGE_READWRITE), 0u);
  const std::uint32_t anywhere = VirtualAlloc(0, 0x1000, kReserveCommit, PAGE_READWRITE);
  EXPECT_NE(anywhere, 0u);
  EXPECT_NE(anywhere, first);
  EXPECT_TRUE(VirtualFree(anywhere, 0, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(first, 0, MEM_RELEASE));
  // A second release of the same base fails, since no allocation starts there any more.
  EXPECT_FALSE(VirtualFree(first, 0, MEM_RELEASE));
  EXPECT_EQ(AllocatedBytes(), bytesBefore);
  // Once released, the same fixed address can be taken again.
  EXPECT_EQ(VirtualAlloc(0x50000000, 0x1000, kReserveCommit, PAGE_READWRITE), 0x50000000u);
  EXPECT_TRUE(VirtualFree(0x50000000, 0, MEM_RELEASE));
}

TEST(GuestMemory, RefusesWhatWindowsWouldNotGive) {
  struct Case {
    const char* what;
    std::uint32_t address, size, type, protect;
  } cases[] = {
      {"size 0", 0, 0, kReserveCommit, PAGE_READWRITE},
      {"first 64 KiB", 0x1000, 0x1000, kReserveCommit, PAGE_READWRITE},
      {"above user memory", 0x80000000, 0x1000, kReserveCommit, PAGE_READWRITE},
      {"crossing the top of user memory", 0x7FFC0000, 0x20000, kReserveCommit, PAGE_READWRITE},
      {"larger than the address space", 0, 0xFFFFF000, kReserveCommit, PAGE_READWRITE},
      {"reserve without commit", 0, 0x1000, MEM_RESERVE, PAGE_READWRITE},
      {"unknown protection", 0, 0x1000, kReserveCommit, 0x1234},
  };
  // Every row must be refused with 0; streaming c.what names the row that was not.
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), 0u) << c.what;
  }
}

TEST(GuestMemory, ViewsStayInsideOneAllocationAndStartZeroed) {
  const std::uint32_t base = VirtualAlloc(0, 0x1000, kReserveCommit, PAGE_READWRITE);
  ASSERT_NE(base, 0u);
  const std::span<std::uint8_t> all = Memory(base, 0x1000);
  ASSERT_EQ(all.size(), 0x1000u);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::uint8_t b) { return b == 0; }));
  // The last four bytes of the page hold the value low byte first, so all[0xFFC] is 0x44.
  EXPECT_TRUE(Write32(base + 0xFFC, 0x11223344));
  EXPECT_EQ(all[0xFFC], 0x44);
  EXPECT_EQ(Read32(base + 0xFFC), 0x11223344u);
  // A four-byte read at 0xFFD would cross the end of the allocation by one byte and gives nullopt;
  // the write at 0xFFE fails the same way.
  EXPECT_EQ(Read32(base + 0xFFD), std::nullopt);
  EXPECT_FALSE(Write32(base + 0xFFE, 1));
  // Views that start at the end, cross it, or wrap past 0xFFFFFFFF come back empty, never partial.
  EXPECT_TRUE(Memory(base + 0x1000, 1).empty());
  EXPECT_TRUE(Memory(base + 0xFFF, 2).empty());
  EXPECT_TRUE(Memory(0xFFFFFFFF, 2).empty());
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  // After release the address maps nothing, so even a one-byte view is empty.
  EXPECT_TRUE(Memory(base, 1).empty());
}

// Relies on the allocator handing back the freed address; the call must then run the new bytes, so
// nothing made from the first code may run again.
TEST(GuestMemory, NewCodeAtAReleasedAddressRunsInsteadOfTheOld) {
  std::uint32_t address = 0;
  {
    GuestCode first({0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3});  // mov eax, 1; ret
    address = first.address();
    EXPECT_EQ(Call(address, {}), 1u);
  }
  GuestCode second({0xB8, 0x02, 0x00, 0x00, 0x00, 0xC3});  // mov eax, 2; ret
  ASSERT_EQ(second.address(), address);
  EXPECT_EQ(Call(address, {}), 2u);
}

// The huge pages of the process's anonymous writable and executable mappings (the guest's buffers
// of translated code), in KiB.
long HugeCodeKiB() {
  // Walks smaps section by section: each mapping header decides whether the AnonHugePages lines
  // under it count, and only anonymous rwxp mappings count.
  std::ifstream smaps("/proc/self/smaps");
  long kib = 0;
  bool code = false;
  for (std::string line; std::getline(smaps, line);) {
    // inode starts non-zero, so a header whose inode fails to parse cannot pass as anonymous.
    unsigned long inode = 1;
    char perms[5] = {};
    int named = 0;
    // Matches a mapping header, skipping range, offset and device; %n records where parsing
    // stopped, so a mapping counts only when its inode is 0 and no path follows; other lines give
    // fewer than two conversions.
    if (std::sscanf(line.c_str(), "%*x-%*x %4s %*s %*s %lu %n", perms, &inode, &named) == 2) {
      code = std::strcmp(perms, "rwxp") == 0 && inode == 0 && line.size() == std::size_t(named);
    } else if (code && line.starts_with("AnonHugePages:")) {
      // The value follows the colon, e.g. "AnonHugePages:   2048 kB" adds 2048, because stol skips
      // the leading spaces and stops at " kB".
      kib += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return kib;
}

// Code translated for the guest takes a few small pages, not a huge page of its own, and the
// process can still have huge pages once the guest has started.
TEST(GuestMemory, TranslatedCodeTakesSmallPages) {
  // Skips when the mode cannot be read or is never, since then zero huge pages would prove
  // nothing.
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  if (modes.empty() || modes.find("[never]") != std::string::npos) {
    GTEST_SKIP() << "this machine gives no huge pages: " << modes;
  }
  GuestCode code({0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});  // mov eax, 42; ret
  EXPECT_EQ(Call(code.address(), {}), 42u);
  // After one call has produced translated code, no huge page backs any anonymous rwx mapping.
  EXPECT_EQ(HugeCodeKiB(), 0);
  // PR_GET_THP_DISABLE returns 0 while the process has not turned huge pages off, so the guest's
  // start left them enabled process-wide.
  EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 0);
}

// Guest code that calls `stub` with `arguments` (small numbers) and returns its result; for a
// cdecl stub it removes the arguments itself.
std::vector<std::uint8_t> CallerOf(std::uint32_t stub, Convention convention,
                                   std::vector<std::uint8_t> arguments) {
  std::vector<std::uint8_t> code;
  // Pushes the arguments last first, so the first one ends nearest the return address; each is
  // pushed as a one-byte immediate, which is why they must be small.
  for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) code.insert(code.end(), {0x6A, *a});
  code = Concat({code, {0xB8}, Le32(stub), {0xFF, 0xD0}});  // mov eax, stub; call eax
  // For cdecl the caller moves esp back by 4 bytes per argument itself, e.g. 8 for two; stdcall
  // stubs pop them.
  if (convention == Convention::Cdecl) {
    code.insert(code.end(), {0x83, 0xC4, static_cast<std::uint8_t>(4 * arguments.size())});
  }
  code.push_back(0xC3);
  return code;
}

// The stub sees the arguments in order (5, 7) and its return lands in eax: 5 * 100 + 7 = 507;
// equal esp before and after shows a balanced stack in each convention.
TEST(GuestStubs, HostFunctionsGetTheArgumentsAndGiveEaxInBothConventions) {
  for (Convention convention : {Convention::Stdcall, Convention::Cdecl}) {
    std::vector<std::uint32_t> seen;
    // The first argument to AddStub declares two argument words, the ones the lambda reads as a[0]
    // and a[1].
    const std::uint32_t stub = AddStub(2, convention, [&seen](std::span<const std::uint32_t> a) {
      seen.assign(a.begin(), a.end());
      return a[0] * 100 + a[1];
    });
    ASSERT_NE(stub, 0u);
    GuestCode caller(CallerOf(stub, convention, {5, 7}));
    GuestCode stackPointer(kStackPointer);
    const std::optional<std::uint32_t> before = Call(stackPointer.address(), {});
    EXPECT_EQ(Call(caller.address(), {}), 507u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{5, 7}));
    EXPECT_EQ(Call(stackPointer.address(), {}), before);
  }
}

TEST(GuestStubs, AReplacedStubRunsTheNewFunctionAndTheTrapRangeIsNotWritable) {
  const std::uint32_t stub = AddStub(2, Convention::Stdcall, [](auto) { return 1u; });
  // Replacing keeps the address, so guest code that calls stub gets the new function's 2.
  ASSERT_TRUE(ReplaceStub(stub, 2, Convention::Stdcall, [](auto) { return 2u; }));
  GuestCode caller(CallerOf(stub, Convention::Stdcall, {5, 7}));
  EXPECT_EQ(Call(caller.address(), {}), 2u);
  // stub + 1 is not the start of a stub, so replacing there fails.
  EXPECT_FALSE(ReplaceStub(stub + 1, 0, Convention::Cdecl, [](auto) { return 0u; }));
  GuestCode overwrite(
      Concat({{0xC7, 0x05}, Le32(stub), Le32(0xC3C3C3C3), {0xC3}}));  // mov [stub], imm
  // Guest writes to the stub's bytes fault, as does a call into the middle of a stub; both give
  // nullopt.
  EXPECT_EQ(Call(overwrite.address(), {}), std::nullopt);
  EXPECT_EQ(Call(stub + 1, {}), std::nullopt);
}

TEST(HostModules, NamesCompareWithoutCaseAndWithTheDllSuffixOptional) {
  ASSERT_TRUE(ProvideHostModule("GuestTestOne.dll",
                                {{"Twice", 3, 1, Convention::Stdcall,
                                  [](std::span<const std::uint32_t> a) { return 2 * a[0]; }},
                                 {"Nameless", 0, 0, Convention::Cdecl, [](auto) { return 0u; }}}));
  // Providing a module only registers it; GetModuleHandleA finds it only once LoadLibraryA has
  // run.
  EXPECT_EQ(GetModuleHandleA("guesttestone"), 0u) << "provided, not loaded yet";
  const std::uint32_t handle = LoadLibraryA("GUESTTESTONE");
  ASSERT_NE(handle, 0u);
  // Any letter case, with or without ".dll", names the same module, and loading again returns the
  // same handle.
  for (const char* name : {"guesttestone.dll", "GuestTestOne.DLL", "GUESTTESTONE"}) {
    EXPECT_EQ(GetModuleHandleA(name), handle) << name;
    EXPECT_EQ(LoadLibraryA(name), handle) << name;
  }
  // A bare trailing dot, another suffix, a prefix, another name and empty text each find no
  // module.
  for (const char* name : {"guesttestone.", "guesttestone.exe", "guesttest", "other.dll", ""}) {
    EXPECT_EQ(GetModuleHandleA(name), 0u) << name;
  }
  const std::uint32_t twice = GetProcAddress(handle, "Twice");
  ASSERT_NE(twice, 0u);
  // Ordinal 3, the third field of the row, gives the same address as the name "Twice"; ordinal 4
  // is not exported.
  EXPECT_EQ(GetProcAddress(handle, std::uint16_t{3}), twice);
  EXPECT_NE(GetProcAddress(handle, "Nameless"), 0u);
  // Export names, unlike module names, match only exactly, in case and in length.
  EXPECT_EQ(GetProcAddress(handle, "twice"), 0u);
  EXPECT_EQ(GetProcAddress(handle, "Twic"), 0u);
  EXPECT_EQ(GetProcAddress(handle, "Missing"), 0u);
  EXPECT_EQ(GetProcAddress(handle, std::uint16_t{4}), 0u);
  // handle + 1 is not a module handle, so no export is found through it.
  EXPECT_EQ(GetProcAddress(handle + 1, "Twice"), 0u);
  GuestCode caller(CallerOf(twice, Convention::Stdcall, {21}));
  // The export is a stub like any other: 2 * 21 = 42.
  EXPECT_EQ(Call(caller.address(), {}), 42u);
}

}  // namespace
}  // namespace tuxia::platform
