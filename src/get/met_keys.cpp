#include "get/met_keys.h"

#include <functional>
#include <utility>

namespace tuxia::get {
namespace {

// FNV-1a, beside the standard library's hash of the same bytes: two different spreads, so that
// two keys share a digest with a chance of about 2^-128.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

}  // namespace

MetKeys::Digest MetKeys::DigestOf(std::string_view key) {
  Digest digest{Fnv1a(key), std::hash<std::string_view>{}(key)};
  if (digest == Digest{}) digest.second = 1;
  return digest;
}

bool MetKeys::Insert(std::string_view key) {
  // At most three quarters full, so that a probe ends soon.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  if (!Place(DigestOf(key))) return false;
  ++count_;
  return true;
}

bool MetKeys::Contains(std::string_view key) const {
  if (slots_.empty()) return false;
  const Digest digest = DigestOf(key);
  return slots_[SlotOf(digest)] == digest;
}

std::size_t MetKeys::SlotOf(const Digest& digest) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = digest.first & mask;
  while (slots_[at] != digest && slots_[at] != Digest{}) at = (at + 1) & mask;
  return at;
}

bool MetKeys::Place(const Digest& digest) {
  const std::size_t at = SlotOf(digest);
  if (slots_[at] == digest) return false;
  slots_[at] = digest;
  return true;
}

void MetKeys::Grow() {
  std::vector<Digest> previous(slots_.empty() ? 64 : slots_.size() * 2);
  std::swap(previous, slots_);
  for (const Digest& digest : previous) {
    if (digest != Digest{}) Place(digest);
  }
}

}  // namespace tuxia::get
