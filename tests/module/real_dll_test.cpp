// MemoryModule and CallNative on calls.dll, which the i686 mingw-w64 compiler builds from
// dlls/calls.c at build time. Exports, relocations and section places are checked against what
// `i686-w64-mingw32-objdump -p -h` reports for the same file (also made at build time).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "module/memory_module.h"
#include "module/pe_writer.h"
#include "platform/guest.h"
#include "platform/guest_modules.h"
#include "platform/types.h"

namespace tuxia {
namespace {

// Reads the whole file as bytes; a path that cannot be opened gives an empty string, not an error.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a fresh copy of the calls.dll image on each call, so each LoadFromMemory works on its own
// buffer.
Bytes CallsDll() {
  const std::string text = ReadFile(TUXIA_CALLS_DLL);
  return Bytes(text.begin(), text.end());
}

// What objdump says about calls.dll.
struct Objdump {
  std::uint32_t imageBase = 0;
  std::map<std::string, std::uint32_t> exports;  // name -> RVA
  std::vector<std::uint32_t> highLow;            // RVAs of the HIGHLOW relocations
  struct Section {
    std::string name;
    std::uint32_t rva, size, fileOffset;
  };
  std::vector<Section> sections;
};

// Builds the report line by line with one regex per kind of line, tried in the order below; the
// first that matches wins.
Objdump ReadObjdump() {
  Objdump report;
  // Export lines give a function index and its RVA, and name lines give the same index and a name;
  // both are collected first and joined after the loop.
  std::map<std::uint32_t, std::uint32_t> functions;  // index -> RVA
  std::vector<std::pair<std::uint32_t, std::string>> names;
  const std::regex imageBase(R"(^ImageBase\s+([0-9a-f]+))");
  const std::regex function(R"(^\s*\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-f]+) Export RVA)");
  const std::regex name(R"(^\s*\[\s*(\d+)\] (\w+)$)");
  const std::regex reloc(R"(^\s*reloc\s+\d+ offset\s+[0-9a-f]+ \[([0-9a-f]+)\] HIGHLOW)");
  // Groups: section name, size, VMA, then the file offset after skipping the LMA column.
  const std::regex section(
      R"(^\s*\d+ (\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s+[0-9a-f]{8}\s+([0-9a-f]{8}))");
  std::istringstream in(ReadFile(TUXIA_CALLS_OBJDUMP));
  const auto hex = [](const std::ssub_match& m) {
    return static_cast<std::uint32_t>(std::stoul(m.str(), nullptr, 16));
  };
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, imageBase)) {
      report.imageBase = hex(m[1]);
    } else if (std::regex_search(line, m, function)) {
      functions[std::stoul(m[1].str())] = hex(m[2]);
    } else if (std::regex_search(line, m, name)) {
      names.emplace_back(std::stoul(m[1].str()), m[2].str());
    } else if (std::regex_search(line, m, reloc)) {
      report.highLow.push_back(hex(m[1]));
    } else if (std::regex_search(line, m, section)) {
      // The VMA is absolute, so turning it into an RVA needs imageBase to be read already; a
      // section line before the ImageBase line would keep the whole VMA.
      report.sections.push_back({m[1].str(), hex(m[3]) - report.imageBase, hex(m[2]), hex(m[4])});
    }
  }
  // at throws for a name whose index has no function line, so a mismatched report fails the test
  // instead of giving RVA 0.
  for (const auto& [index, exportName] : names) report.exports[exportName] = functions.at(index);
  return report;
}

class RealDll : public ::testing::Test {
 protected:
  // Runs once before any test of the suite, so the host module exists before SetUp loads
  // calls.dll, whose imports refer to it.
  static void SetUpTestSuite() {
    using platform::Convention;
    ASSERT_TRUE(platform::ProvideHostModule(
        "tuxiatest.dll",
        {{"HostTwice", 0, 1, Convention::Stdcall, [](auto a) { return 2 * a[0]; }},
         {"HostThrice", 7, 1, Convention::Stdcall, [](auto a) { return 3 * a[0]; }}}));
  }
  void SetUp() override {
    report_ = ReadObjdump();
    // calls.dll is expected to have fourteen exports; another count means the report is not the
    // one these tests are written for.
    ASSERT_EQ(report_.exports.size(), 14u);
    ASSERT_FALSE(report_.highLow.empty());
    // module_ is loaded first in every test, so it takes the preferred base while that base is
    // free.
    ASSERT_TRUE(module_.LoadFromMemory(CallsDll()));
  }
  void TearDown() override { module_.Unload(); }

  // Looks an export up by name and calls it with up to two arguments, the others defaulting to 0;
  // a missing export is reported with its name.
  std::int32_t Call(const char* name, std::int32_t a1 = 0, std::int32_t a2 = 0) {
    const std::uint32_t address = module_.FindExport(name);
    EXPECT_NE(address, 0u) << name;
    return CallNative(address, a1, a2);
  }

  Objdump report_;
  MemoryModule module_;
};

TEST_F(RealDll, EveryExportIsFoundWhereObjdumpPutsIt) {
  // Exports are compared as absolute addresses, which only match if module_ was not moved.
  ASSERT_EQ(module_.GetLoadedBase(), report_.imageBase) << "the preferred base was free";
  for (const auto& [name, rva] : report_.exports) {
    EXPECT_EQ(module_.FindExport(name), report_.imageBase + rva) << name;
  }
}

TEST_F(RealDll, AtThePreferredBaseTheMappedSectionsEqualTheFile) {
  const Bytes file = CallsDll();
  ASSERT_GE(report_.sections.size(), 6u);
  for (const Objdump::Section& s : report_.sections) {
    // The import section holds the address table, which the loader fills; uninitialised data
    // has no bytes in the file.
    if (s.name == ".idata" || s.name == ".bss") continue;
    const std::span<std::uint8_t> mapped =
        platform::Memory(module_.GetLoadedBase() + s.rva, s.size);
    ASSERT_EQ(mapped.size(), s.size) << s.name;
    // Compares s.size mapped bytes with the file from the section's raw offset; at the preferred
    // base no relocation has changed them.
    EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), file.begin() + s.fileOffset)) << s.name;
  }
}

TEST_F(RealDll, ElsewhereEveryHighLowWordGrowsByTheDeltaAndNothingElseChanges) {
  MemoryModule moved;
  // module_ already holds the preferred base, so this second copy is forced elsewhere and must
  // apply its relocations.
  ASSERT_TRUE(moved.LoadFromMemory(CallsDll())) << "the first copy holds the preferred base";
  const std::uint32_t here = module_.GetLoadedBase();
  const std::uint32_t there = moved.GetLoadedBase();
  ASSERT_NE(there, here);
  const std::uint32_t size = moved.ComputeImageSize();
  // The expected image is the copy at the preferred base, with each HIGHLOW word raised by the
  // distance between the two bases.
  Bytes expected(platform::Memory(here, size).begin(), platform::Memory(here, size).end());
  for (std::uint32_t rva : report_.highLow) {
    // The subtraction is unsigned, so if there < here it wraps and the 32-bit sum still comes out
    // right: here 0x10000000 and there 0x0F000000 give 0xFF000000, which turns 0x10001234 into
    // 0x0F001234.
    test::put32(expected, rva, test::get32(expected, rva) + (there - here));
  }
  const std::span<std::uint8_t> actual = platform::Memory(there, size);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin(), actual.end()));
  // Calls into the moved copy to show that its relocated pointers are used correctly: i = 3 gives
  // 44 − 33 = 11.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(CallNative(moved.FindExport("NumberThroughPointer"), i), 44 - 11 * i);
  }
  moved.Unload();
}

TEST_F(RealDll, DllMainWasGivenModuleHandleZero) { EXPECT_EQ(Call("HandleSeenByDllMain"), 0); }

TEST_F(RealDll, ImportsByNameAndByOrdinalReachTheHostModule) {
  // 5 through HostTwice gives 10 and through HostThrice gives 15, so the result is 25 only if both
  // imports were bound.
  EXPECT_EQ(Call("UseHost", 5), 2 * 5 + 3 * 5);
}

TEST_F(RealDll, CallNativeGivesTheResultAndLeavesTheStackBalanced) {
  // Each function gives 1000 * (its number of arguments) + the sum of (i + 1) * argument i.
  const std::int32_t arguments[10] = {7, -3, 100, 0x10000, -70000, 5, 6, 0x7FFFFFF, 9, -1};
  const struct {
    const char* name;
    int count;
  } functions[] = {{"Stdcall0", 0},   {"Stdcall1", 1}, {"Stdcall2", 2}, {"Stdcall3", 3},
                   {"Stdcall10", 10}, {"Cdecl0", 0},   {"Cdecl1", 1},   {"Cdecl2", 2},
                   {"Cdecl3", 3},     {"Cdecl10", 10}};
  // The stack pointer seen inside the DLL before the calls below; each later reading must equal
  // it.
  const std::int32_t stack = Call("StackPointer");
  for (const auto& f : functions) {
    // Example: Stdcall2 gives 2000 + 1·7 + 2·(−3) = 2001. The sum is built unsigned so that
    // products and carries wrap modulo 2^32 without signed overflow.
    std::uint32_t expected = 1000u * f.count;
    for (int i = 0; i < f.count; ++i)
      expected += (i + 1) * static_cast<std::uint32_t>(arguments[i]);
    const auto& a = arguments;
    // All ten arguments go to every function, whatever its count, so the StackPointer check after
    // it shows whether CallNative leaves the stack where it was for both conventions.
    EXPECT_EQ(CallNative(module_.FindExport(f.name), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                         a[8], a[9]),
              static_cast<std::int32_t>(expected))
        << f.name;
    EXPECT_EQ(Call("StackPointer"), stack) << "after " << f.name;
  }
  // 2000 + 1·40 + 2·0: the second argument, not given, arrives as 0.
  EXPECT_EQ(CallNative(module_.FindExport("Stdcall2"), 40), 2040) << "left-out arguments are 0";
}

}  // namespace
}  // namespace tuxia
