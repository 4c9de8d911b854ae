#pragma once
// The materials a walk over listing pages has met, by their keys (page addresses). It keeps a
// 16-byte digest of each key in one flat table rather than the key, so that a walk over hundreds
// of thousands of materials holds a few megabytes, however long their addresses are.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tuxia::get {

class MetKeys {
 public:
  // Adds `key`; whether it was not met before.
  bool Insert(std::string_view key);

 private:
  // Two unrelated 64-bit hashes of the key; never both 0, which marks an empty slot.
  struct Digest {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Digest&) const = default;
  };
  static Digest DigestOf(std::string_view key);
  bool Place(const Digest& digest);
  void Grow();

  std::vector<Digest> slots_;  // open addressing with linear probing; a power of two long
  std::size_t count_ = 0;
};

}  // namespace tuxia::get
