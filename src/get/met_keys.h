#pragma once
// Keys met, like the page addresses of the materials a walk over listing pages has met or an
// archive holds. It keeps a 16-byte digest of each key in one flat table rather than the key, so
// that hundreds of thousands of materials take a few megabytes, however long their addresses are.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tuxia::get {

class MetKeys {
 public:
  // Adds `key`; whether it was not met before.
  bool Insert(std::string_view key);
  [[nodiscard]] bool Contains(std::string_view key) const;

 private:
  // Two unrelated 64-bit hashes of the key; never both 0, which marks an empty slot.
  struct Digest {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Digest&) const = default;
  };
  static Digest DigestOf(std::string_view key);
  // The slot that holds the digest, or the empty one where it would go.
  [[nodiscard]] std::size_t SlotOf(const Digest& digest) const;
  bool Place(const Digest& digest);
  void Grow();

  std::vector<Digest> slots_;  // open addressing with linear probing; a power of two long
  std::size_t count_ = 0;
};

}  // namespace tuxia::get
