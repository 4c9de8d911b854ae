#pragma once
// The window's roads, run through its own handlers on in-memory controls: the search and the
// page jump give the listing rows, a left click on one row gives the material's picture.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "batch/memory_window.h"
#include "batch/pacing.h"
#include "platform/shell/image_check.h"
#include "platform/types.h"

namespace tuxia::batch {

struct Material {
  int page = 0;
  MemoryWindow::Row row;  // number, title, material address, and the link the preview finds
};

struct Listing {
  std::vector<Material> materials;
  std::string failure;  // of the last try, empty when every request went well
};

// 搜索 with the keyword: SearchToken for the later pages, and the rows of page 1.
[[nodiscard]] Listing SearchListing(std::string_view keyword, RadioButton category,
                                    const RetryPolicy& policy, Pacer& pacer);
// 跳页 to `page` of the last search.
[[nodiscard]] Listing JumpListing(int page, RadioButton category, const RetryPolicy& policy,
                                  Pacer& pacer);

struct Picture {
  Bytes bytes;          // what the picture box would hold after the click
  std::string address;  // where they came from; empty when no picture was asked for
  std::string failure;  // why there is no picture to save; empty when there is one
  std::vector<RequestRecord> requests;
  platform::ImageSize size;  // in pixels, when there is a picture
  std::chrono::system_clock::time_point fetched;
};

// Why a road abandoned by its thread's switch (platform/transfer_abandon.h) has no picture.
inline constexpr std::string_view kStopped = "stopped";

// A left click on the material's row with the category checked, tried again as the policy says.
// On a thread whose abandon switch is thrown it ends at once, without its bytes, failed with
// kStopped: a picture cut short may still decode. The bodies it downloads are held to `claim`,
// which keeps the picture's bytes once it is done. Its bytes are not judged: DecodePicture does.
[[nodiscard]] Picture FetchPicture(const Material& material, RadioButton category,
                                   const RetryPolicy& policy, Pacer& pacer,
                                   MemoryClaim* claim = nullptr);

// Holds to `claim`, which holds the picture, the memory that the picture's decode will take,
// waiting for room as a body does; so the decode, on whichever thread, never waits for memory.
// How much it holds; nothing for a picture that has failed.
[[nodiscard]] std::size_t HoldDecodeMemory(const Picture& picture, MemoryClaim& claim);

// Decodes a fetched picture that has not failed, once: its pixel size, or why its bytes are no
// picture. Then gives back to `claim` the `held` bytes that HoldDecodeMemory held for its pixels.
void DecodePicture(Picture& picture, MemoryClaim* claim = nullptr, std::size_t held = 0);

// Why bytes that do not decode as a picture are none, judged from them and the requests that
// fetched them.
[[nodiscard]] std::string UndecodedFailure(const Bytes& bytes,
                                           const std::vector<RequestRecord>& requests);

}  // namespace tuxia::batch
