// MemoryModule on PE32 images assembled by the test's image writer: header tests, mapping,
// relocation, imports, the entry point, unloading and export lookup.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "module/memory_module.h"
#include "module/pe_writer.h"
#include "platform/guest.h"
#include "platform/guest_modules.h"

namespace tuxia {
namespace {

using test::ImageWriter;
using test::kLfanew;
using test::put16;
using test::put32;
namespace nt = test::nt;

// Name the host module is provided under: RecordingDll imports from it, and the tests look it up
// again with GetModuleHandleA to compare import slots with GetProcAddress.
constexpr char kHost[] = "LoaderTest.dll";
// Seven returns 7, its own ordinal, so calling through its import slot shows whether that slot
// resolved to Seven.
constexpr std::uint16_t kSevenOrdinal = 7;
// Ordinals above 255 whose low byte is Seven's: a loader that kept only that byte would call Seven.
constexpr std::uint16_t kWideOrdinals[] = {0x0107, 0xFF07};

// What the host module saw: one entry per call of its Record export.
struct Recorded {
  // Each entry holds Record's three arguments in the order DllMain receives them: module handle,
  // reason, reserved.
  std::vector<std::array<std::uint32_t, 3>> calls;
  // A test that sets this to 0 makes DllMain report failure.
  std::uint32_t answer = 1;  // Record's result, and so DllMain's
};
// Global so the captureless host callbacks can reach it; SetUp resets it before every test.
Recorded recorded;

void ProvideLoaderTestHost() {
  using platform::Convention;
  // Runs in every SetUp, so the assertion expects providing the same host module again to succeed.
  ASSERT_TRUE(platform::ProvideHostModule(
      kHost, {{"Record", 0, 3, Convention::Stdcall,
               [](std::span<const std::uint32_t> a) {
                 recorded.calls.push_back({a[0], a[1], a[2]});
                 // Returned to ForwardingDllMain, which returns it unchanged as DllMain's result.
                 return recorded.answer;
               }},
              {"Seven", kSevenOrdinal, 0, Convention::Stdcall, [](auto) { return 7u; }},
              {"Wide1", kWideOrdinals[0], 0, Convention::Stdcall,
               [](auto) { return std::uint32_t{kWideOrdinals[0]}; }},
              {"Wide2", kWideOrdinals[1], 0, Convention::Stdcall,
               [](auto) { return std::uint32_t{kWideOrdinals[1]}; }}}));
}

class Loader : public ::testing::Test {
 protected:
  // Order matters: the host is provided and `recorded` cleared before the byte count is taken, so
  // GuestBytesAdded measures only what the test's own loads leave behind.
  void SetUp() override {
    ProvideLoaderTestHost();
    recorded = {};
    bytesBefore_ = platform::AllocatedBytes();
  }
  // Zero means every guest byte reserved since SetUp has been released again.
  std::uint64_t GuestBytesAdded() const { return platform::AllocatedBytes() - bytesBefore_; }

  // The load fails, nothing stays mapped and the entry point never ran.
  void ExpectRefused(const Bytes& image, const char* what) const {
    // A fresh module per call, so one refused case cannot leave state that affects the next.
    MemoryModule module;
    EXPECT_FALSE(module.LoadFromMemory(image)) << what;
    EXPECT_EQ(module.GetLoadedBase(), 0u) << what;
    // A load that fails after mapping must still release what it reserved.
    EXPECT_EQ(GuestBytesAdded(), 0u) << what;
    EXPECT_TRUE(recorded.calls.empty()) << what << ": the entry point must not run";
  }

 private:
  std::uint64_t bytesBefore_ = 0;
};

// DllMain that passes its three arguments to the host's Record through the import address
// table slot at `iatRva` and returns Record's answer. The call's absolute operand needs the
// relocation at kTextRva + kCallOperand.
constexpr std::uint32_t kCallOperand = 14;
// At entry, [esp] is the return address and the handle, reason and reserved arguments sit at +4,
// +8 and +12. Each push lowers esp by 4, so the same [esp+12] reaches the next argument down:
// reserved, then reason, then handle. Record therefore receives them in DllMain's own order.
Bytes ForwardingDllMain(std::uint32_t imageBase, std::uint32_t iatRva) {
  Bytes code = {0xFF, 0x74, 0x24, 0x0C,  // push [esp+12] (reserved)
                0xFF, 0x74, 0x24, 0x0C,  // push [esp+12] (reason)
                0xFF, 0x74, 0x24, 0x0C,  // push [esp+12] (module handle)
                0xFF, 0x15};             // call [iat]
  // The operand is the slot's absolute address at the preferred base. It follows 12 bytes of
  // pushes and the 2-byte call opcode, hence offset 14.
  const Bytes operand = test::Le32(imageBase + iatRva);
  code.insert(code.end(), operand.begin(), operand.end());
  // Pops DllMain's three stdcall arguments.
  code.insert(code.end(), {0xC2, 0x0C, 0x00});  // ret 12
  return code;
}

ImageWriter RecordingDll() {
  ImageWriter writer;
  const std::uint32_t slot = writer.Import(kHost, "Record");
  writer.Code(ForwardingDllMain(writer.imageBase(), slot))
      .Relocation(test::kTextRva + kCallOperand);
  return writer;
}

using Mutation = std::function<void(Bytes&)>;

TEST_F(Loader, RefusesBadHeadersWithoutReservingMemory) {
  const Bytes good = ImageWriter().Build();
  // h is the file offset of the NT headers; firstSection is that of the first 40-byte section
  // header.
  const std::size_t h = kLfanew;
  const std::size_t firstSection = h + nt::SectionTable;
  struct Case {
    const char* what;
    Mutation mutate;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"shorter than the DOS header", [](Bytes& b) { b.resize(63); }},
      {"no MZ", [](Bytes& b) { put16(b, 0, 0x5A4E); }},
      {"NT headers past the end", [h](Bytes& b) { b.resize(h + 247); }},
      {"e_lfanew past the end", [](Bytes& b) { put32(b, 0x3C, 0x7FFFFFF0); }},
      {"negative e_lfanew", [](Bytes& b) { put32(b, 0x3C, 0xFFFFFFC0); }},
      {"no PE signature", [h](Bytes& b) { put32(b, h + nt::Signature, 0x00014550); }},
      {"not executable", [h](Bytes& b) { put16(b, h + nt::Characteristics, test::kFileDll); }},
      {"PE32+ optional header",
       [h](Bytes& b) {
         // The case's 240-byte size together with the PE32+ magic must be refused, since only PE32
         // is loaded.
         put16(b, h + nt::SizeOfOptionalHeader, 240);
         put16(b, h + nt::Magic, 0x020B);
       }},
      {"section data past the end",
       [&](Bytes& b) {
         // Raw data as long as the whole file cannot fit after a nonzero file offset.
         put32(b, firstSection + test::section::SizeOfRawData,
               static_cast<std::uint32_t>(b.size()));
       }},
      {"section data offset wrapping 2^32",
       [&](Bytes& b) { put32(b, firstSection + test::section::PointerToRawData, 0xFFFFFE00); }},
      {"section table past the end", [h](Bytes& b) { put16(b, h + nt::NumberOfSections, 2000); }},
      {"SizeOfHeaders past the end",
       [h](Bytes& b) {
         // One byte more than the file holds.
         put32(b, h + nt::SizeOfHeaders, static_cast<std::uint32_t>(b.size() + 1));
       }},
      {"SectionAlignment 0", [h](Bytes& b) { put32(b, h + nt::SectionAlignment, 0); }},
  };
  // Every case mutates its own copy of the good image, so each one tests exactly one defect.
  for (const Case& c : cases) {
    Bytes image = good;
    c.mutate(image);
    ExpectRefused(image, c.what);
  }
  // The unmodified image loads, which shows each refusal above came from its mutation; Unload
  // frees it before the fixture's next test.
  MemoryModule module;
  EXPECT_TRUE(module.LoadFromMemory(good));
  module.Unload();
}

TEST_F(Loader, RefusesTablesThatPointOutsideTheImageAndReleasesItsMemory) {
  ImageWriter writer = RecordingDll();
  writer.ImportOrdinal(kHost, kSevenOrdinal);
  // Adds a .data relocation, so the relocation table has a second block after the .text one.
  writer.Data(Bytes(16, 0)).Relocation(test::kDataRva);
  const Bytes good = writer.Build();
  const std::size_t h = kLfanew;
  // File offsets of the first relocation block, the first import descriptor and the first import
  // address table slot, which the cases below overwrite. In the descriptor, +12 is the name RVA
  // and +16 the address table RVA; the block's size field is at +4.
  const std::uint32_t firstBlock = writer.FileOffset(test::kRelocRva);
  const std::uint32_t firstDescriptor = writer.FileOffset(test::kImportsRva);
  const std::uint32_t firstSlot = writer.FileOffset(test::kIatRva);
  struct Case {
    const char* what;
    Mutation mutate;
  } cases[] = {
      {"relocation block of 4 bytes", [&](Bytes& b) { put32(b, firstBlock + 4, 4); }},
      {"relocation block past the end of the image",
       [&](Bytes& b) { put32(b, firstBlock + 4, 0x2000); }},
      {"relocation walk past the end of the image",
       [&](Bytes& b) { put32(b, firstBlock + 4, 0x1000); }},
      {"relocation target outside the image", [&](Bytes& b) { put32(b, firstBlock, 0x7FFFF000); }},
      {"relocation directory outside the image",
       [&](Bytes& b) { put32(b, h + nt::DataDirectory + 8 * 5, 0x00F00000); }},
      {"import directory outside the image",
       [&](Bytes& b) { put32(b, h + nt::DataDirectory + 8 * 1, 0x00F00000); }},
      {"module name outside the image",
       [&](Bytes& b) { put32(b, firstDescriptor + 12, 0x00F00000); }},
      {"import address table outside the image",
       [&](Bytes& b) { put32(b, firstDescriptor + 16, 0xFFFFFFF0); }},
      {"function name outside the image", [&](Bytes& b) { put32(b, firstSlot, 0x00F00000); }},
      {"unknown module", [&](Bytes& b) { put32(b, firstDescriptor + 12, test::kTextRva + 1); }},
      {"unknown function", [&](Bytes& b) { put32(b, firstSlot, test::kTextRva); }},
      {"unknown ordinal", [&](Bytes& b) { put32(b, firstSlot + 4, 0x80000063); }},
  };
  // Unlike the header cases, these defects lie in tables read after mapping, so ExpectRefused's
  // zero byte count checks that the mapped image was released.
  for (const Case& c : cases) {
    Bytes image = good;
    c.mutate(image);
    ExpectRefused(image, c.what);
  }
}

// Attach comes as reason 1 and detach as reason 0, both with handle 0 and reserved 0, as Record
// records them.
TEST_F(Loader, DllMainGetsAttachAndDetachWithModuleHandleZero) {
  const ImageWriter writer = RecordingDll();
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(writer.Build()));
  EXPECT_EQ(module.GetLoadedBase(), writer.imageBase()) << "the preferred base was free";
  EXPECT_EQ(module.GetEntryPoint(), writer.imageBase() + test::kTextRva);
  using Call = std::array<std::uint32_t, 3>;
  EXPECT_EQ(recorded.calls, (std::vector<Call>{{0, 1, 0}}));
  module.Unload();
  EXPECT_EQ(recorded.calls, (std::vector<Call>{{0, 1, 0}, {0, 0, 0}}));
  EXPECT_EQ(module.GetLoadedBase(), 0u);
  EXPECT_EQ(module.GetEntryPoint(), 0u);
  EXPECT_EQ(GuestBytesAdded(), 0u);
  // Unload on an already unloaded module must neither call DllMain nor touch memory.
  module.Unload();
  EXPECT_EQ(recorded.calls.size(), 2u) << "a second Unload does nothing";
}

// DllMain returning 0 on attach must be followed by a detach call and a release of the image.
TEST_F(Loader, DllMainReturningZeroGetsDetachAndTheLoadFails) {
  recorded.answer = 0;
  MemoryModule module;
  EXPECT_FALSE(module.LoadFromMemory(RecordingDll().Build()));
  using Call = std::array<std::uint32_t, 3>;
  EXPECT_EQ(recorded.calls, (std::vector<Call>{{0, 1, 0}, {0, 0, 0}}));
  EXPECT_EQ(module.GetLoadedBase(), 0u);
  EXPECT_EQ(GuestBytesAdded(), 0u);
}

TEST_F(Loader, ADllWithoutEntryPointLoadsWithoutACall) {
  Bytes image = RecordingDll().Build();
  // An entry point RVA of 0 means no entry point; calling it would run the headers as code.
  put32(image, kLfanew + nt::AddressOfEntryPoint, 0);
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(image)) << "the start of the image is not called as code";
  module.Unload();
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_EQ(GuestBytesAdded(), 0u);
}

TEST_F(Loader, AFaultingDllMainFailsTheLoad) {
  MemoryModule module;
  // ud2 raises an invalid-opcode fault inside DllMain; the load is expected to fail and free the
  // image.
  EXPECT_FALSE(module.LoadFromMemory(ImageWriter().Code({0x0F, 0x0B}).Build()));  // ud2
  EXPECT_EQ(GuestBytesAdded(), 0u);
}

TEST_F(Loader, AnExecutableIsMappedAndLinkedButNotStarted) {
  ImageWriter writer = RecordingDll();
  const std::uint32_t seven = writer.ImportOrdinal(kHost, kSevenOrdinal);
  // Only the characteristics change: imports are still filled, but no entry point call is made at
  // load or unload.
  writer.Characteristics(test::kFileExecutable | test::kFile32Bit);
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(writer.Build()));
  EXPECT_TRUE(recorded.calls.empty());
  const std::uint32_t host = platform::GetModuleHandleA(kHost);
  EXPECT_EQ(platform::Read32(module.GetLoadedBase() + seven),
            platform::GetProcAddress(host, kSevenOrdinal));
  module.Unload();
  EXPECT_TRUE(recorded.calls.empty()) << "no detach call for an executable";
  EXPECT_EQ(GuestBytesAdded(), 0u);
}

TEST_F(Loader, ImportsByNameAndByOrdinalFillTheAddressTable) {
  ImageWriter writer = RecordingDll();
  std::vector<std::pair<std::uint16_t, std::uint32_t>> slots;  // ordinal, slot
  // 0x0107 and 0xFF07 share Seven's low byte, 7. Each slot must resolve to the export with the
  // full 16-bit ordinal.
  for (const std::uint16_t ordinal : {kSevenOrdinal, kWideOrdinals[0], kWideOrdinals[1]}) {
    slots.emplace_back(ordinal, writer.ImportOrdinal(kHost, ordinal));
  }
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(writer.Build()));
  const std::uint32_t base = module.GetLoadedBase();
  const std::uint32_t host = platform::GetModuleHandleA(kHost);
  EXPECT_EQ(platform::Read32(base + test::kIatRva), platform::GetProcAddress(host, "Record"));
  for (const auto& [ordinal, slot] : slots) {
    EXPECT_EQ(platform::Read32(base + slot), platform::GetProcAddress(host, ordinal)) << ordinal;
    // Every ordinal export returns its own ordinal, so the call's result names the function the
    // slot resolved to.
    EXPECT_EQ(CallNative(*platform::Read32(base + slot)), ordinal) << "the function of " << ordinal;
  }
  module.Unload();
}

TEST_F(Loader, AnImageWithoutImportsLoads) {
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(ImageWriter().Build()));
  module.Unload();
}

// Relocated values: the .data words below, each with a HIGHLOW entry except the last, which has
// a type 0 entry that must change nothing.
const std::uint32_t kValues[] = {0x10003000, 0x00001000, 0xFFFFFFF0, 0x7FFFFFFF, 0x12345678};

// Writes the kValues words into .data, one relocation per word. All but the last get the default
// entry type; the last gets type 0.
ImageWriter RelocatingDll() {
  ImageWriter writer = RecordingDll();
  Bytes data;
  for (std::uint32_t v : kValues) {
    const Bytes word = test::Le32(v);
    data.insert(data.end(), word.begin(), word.end());
  }
  writer.Data(data);
  for (std::uint32_t i = 0; i + 1 < std::size(kValues); ++i)
    writer.Relocation(test::kDataRva + 4 * i);
  // Type 0 entries are skipped when relocating, so this word must keep its file value.
  writer.Relocation(test::kDataRva + 4 * (std::size(kValues) - 1), 0);
  return writer;
}

// Relocated words expect value + delta in 32-bit arithmetic. For example, with delta 0xF0000000,
// 0x7FFFFFFF becomes 0x6FFFFFFF after the carry out is dropped. The last word expects its value
// unchanged.
void ExpectRelocatedBy(std::uint32_t base, std::uint32_t delta) {
  for (std::uint32_t i = 0; i < std::size(kValues); ++i) {
    const std::uint32_t expected = i + 1 < std::size(kValues) ? kValues[i] + delta : kValues[i];
    EXPECT_EQ(platform::Read32(base + test::kDataRva + 4 * i), expected) << "word " << i;
  }
}

TEST_F(Loader, RelocationAtThePreferredBaseLeavesValuesAsTheyAre) {
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(RelocatingDll().Build()));
  // RelocatingDll() is called again only to obtain the preferred base.
  ASSERT_EQ(module.GetLoadedBase(), RelocatingDll().imageBase());
  ExpectRelocatedBy(module.GetLoadedBase(), 0);
  module.Unload();
}

// Guest memory held for the length of a test.
class Held {
 public:
  // address_ is whatever VirtualAlloc returns, so callers assert it equals the requested address
  // before relying on the page being taken.
  explicit Held(std::uint32_t at)
      : address_(platform::VirtualAlloc(at, 0x1000, platform::MEM_COMMIT | platform::MEM_RESERVE,
                                        platform::PAGE_READWRITE)) {}
  // Not copyable, so the page is released exactly once.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // A size of 0 with MEM_RELEASE frees the whole allocation made in the constructor.
  ~Held() { platform::VirtualFree(address_, 0, platform::MEM_RELEASE); }
  std::uint32_t address() const { return address_; }

 private:
  std::uint32_t address_;
};

TEST_F(Loader, RelocationElsewhereAddsTheDeltaModulo2To32) {
  const ImageWriter writer = RelocatingDll();
  // Holding the preferred base forces the loader to map the image elsewhere and apply relocations.
  const Held preferred(writer.imageBase());
  ASSERT_EQ(preferred.address(), writer.imageBase());
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(writer.Build())) << "DllMain's call goes through a relocation";
  const std::uint32_t base = module.GetLoadedBase();
  ASSERT_NE(base, writer.imageBase());
  // A lower base makes base - imageBase wrap to a large unsigned delta, so adding it to most words
  // overflows 32 bits.
  ASSERT_LT(base, writer.imageBase()) << "so that adding the delta wraps";
  ExpectRelocatedBy(base, base - writer.imageBase());
  module.Unload();
}

TEST_F(Loader, TheDirectorysSizeOnlyStartsTheWalkWhichEndsAtAZeroHeader) {
  const ImageWriter writer = RelocatingDll();
  const Held preferred(writer.imageBase());
  ASSERT_EQ(preferred.address(), writer.imageBase());
  const Bytes good = writer.Build();
  // The size half of data directory entry 5, the base relocation directory.
  const std::size_t sizeField = kLfanew + nt::DataDirectory + 8 * 5 + 4;
  // Two blocks, the .text page's and the .data page's.
  const std::uint32_t firstBlockSize = test::get32(good, writer.FileOffset(test::kRelocRva) + 4);
  // With the size set to firstBlockSize, the directory covers only the .text block, yet the .data
  // block must still be applied. The walk continues until a zero block header, however small the
  // size is.
  ASSERT_LT(firstBlockSize, test::get32(good, sizeField));
  // 1 and 8 are smaller than or equal to one block header; the load must still succeed and
  // relocate every .data word.
  for (const std::uint32_t size : {1u, 8u, firstBlockSize}) {
    SCOPED_TRACE("directory size " + std::to_string(size));
    Bytes image = good;
    put32(image, sizeField, size);
    MemoryModule module;
    ASSERT_TRUE(module.LoadFromMemory(image)) << "DllMain's call goes through a relocation";
    ExpectRelocatedBy(module.GetLoadedBase(), module.GetLoadedBase() - writer.imageBase());
    module.Unload();
  }
}

TEST_F(Loader, ComputeImageSizeTakesTheFurthestSectionEnd) {
  Bytes image = ImageWriter().Data(Bytes(0x1000, 0x90)).Build();
  const std::size_t h = kLfanew;
  // Header of the second section, .data, 40 bytes after the first.
  const std::size_t data = h + nt::SectionTable + 40;
  put32(image, h + nt::SizeOfHeaders, 0x1000);
  put32(image, data + test::section::VirtualAddress, 0x3D000);
  put32(image, data + test::section::VirtualSize, 0x1000);
  // The raw size 0xA00 is below the virtual size, so the section's end is 0x3D000 + 0x1000 =
  // 0x3E000.
  put32(image, data + test::section::SizeOfRawData, 0xA00);
  MemoryModule module;
  // Only the headers are parsed; nothing is mapped, so no Unload is needed.
  ASSERT_TRUE(module.ParseHeaders(image));
  EXPECT_EQ(module.ComputeImageSize(), 0x3E000u);
}

TEST(AlignUp, GivesTheSmallestMultipleNotBelow) {
  const struct {
    std::uint64_t value;
    std::uint32_t alignment;
    std::uint64_t expected;
  } cases[] = {{0, 0x1000, 0},
               {1, 0x1000, 0x1000},
               {0x1000, 0x1000, 0x1000},
               {0x1001, 0x200, 0x1200},
               {0xFFFFFFFF, 0x1000, 1ull << 32},
               {7, 1, 7},
               {5, 0, 0}};
  // Cases: 0x1001 aligned to 0x200 becomes 0x1200. 0xFFFFFFFF aligned to 0x1000 gives 2^32, since
  // the 64-bit result does not wrap. Alignment 0 yields 0.
  const MemoryModule module;
  for (const auto& c : cases)
    EXPECT_EQ(module.AlignUp(c.value, c.alignment), c.expected) << c.value;
}

TEST_F(Loader, ASecondLoadFailsAndTheFirstImageStaysUsable) {
  ImageWriter writer;
  // Answer starts right after DllMain's 8 bytes.
  writer.Export("Answer", test::kTextRva + 8)
      .Code({0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00,  // DllMain: mov eax, 1; ret 12
             0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});            // Answer: mov eax, 42; ret
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(writer.Build()));
  const std::uint32_t base = module.GetLoadedBase();
  // Loading into a module that already holds an image must fail without mapping or calling
  // DllMain. Recorded stays empty even for RecordingDll.
  EXPECT_FALSE(module.LoadFromMemory(writer.Build()));
  EXPECT_FALSE(module.LoadFromMemory(RecordingDll().Build()));
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_EQ(module.GetLoadedBase(), base);
  EXPECT_EQ(CallNative(module.FindExport("Answer")), 42);
  module.Unload();
}

TEST_F(Loader, DestroyLeavesTheImageMappedAndCopySharesIt) {
  MemoryModule module;
  ASSERT_TRUE(module.LoadFromMemory(RecordingDll().Build()));
  const std::uint32_t base = module.GetLoadedBase();
  const std::unique_ptr<MemoryModule> copy = module.Copy();
  EXPECT_EQ(copy->GetLoadedBase(), base);
  EXPECT_EQ(copy->GetEntryPoint(), module.GetEntryPoint());
  // Destroy drops the module without a detach call and without unmapping. The image's first header
  // word is still readable at base.
  module.Destroy();
  EXPECT_EQ(recorded.calls.size(), 1u) << "no detach call";
  EXPECT_EQ(platform::Read32(base), test::get32(RecordingDll().Build(), 0))
      << "the headers stay mapped";
  // The copy shares the mapping, so its Unload sends the detach and releases all guest memory.
  copy->Unload();
  EXPECT_EQ(recorded.calls.size(), 2u);
  EXPECT_EQ(GuestBytesAdded(), 0u);
}

}  // namespace
}  // namespace tuxia
