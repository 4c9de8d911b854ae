#include "batch/roads.h"

#include <algorithm>

#include "browse/search.h"
#include "platform/shell/image_check.h"
#include "platform/transfer_abandon.h"
#include "preview/preview.h"

namespace tuxia::batch {
namespace {

Listing RowsOf(const MemoryWindow& window, int page, const std::vector<RequestRecord>& requests) {
  Listing listing;
  for (const MemoryWindow::Row& row : window.Rows()) listing.materials.push_back({page, row});
  listing.failure = FirstFailure(requests);
  return listing;
}

// The last picture download of the road: the preview's downloads end with the picture's.
const RequestRecord* LastDownload(const std::vector<RequestRecord>& requests) {
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if (it->kind == platform::TransferKind::kDownload) return &*it;
  }
  return nullptr;
}

// Holds `bytes` more to `claim`, which holds a picture's body. When every job holding bytes waits
// for more and this one gives way, it gives its bytes back meanwhile and waits for room for all.
void Hold(MemoryClaim& claim, std::size_t bytes) {
  const std::size_t body = claim.Held();
  if (claim.Grow(bytes)) return;
  claim.AwaitRoom();
  // Holding nothing, it waits for its turn and never gives way; the whole fits in the budget.
  static_cast<void>(claim.Grow(body + bytes));
}

}  // namespace

Listing SearchListing(std::string_view keyword, RadioButton category, const RetryPolicy& policy,
                      Pacer& pacer) {
  MemoryWindow window(category);
  window.SetEditText(EditBox::Keyword, std::string(keyword));
  const auto requests = RunRoad(policy, pacer, [&] { OnSearchClicked(window); });
  return RowsOf(window, 1, requests);
}

Listing JumpListing(int page, RadioButton category, const RetryPolicy& policy, Pacer& pacer) {
  MemoryWindow window(category);
  window.SetEditText(EditBox::PageNumber, std::to_string(page));
  const auto requests = RunRoad(policy, pacer, [&] { OnPageJumpClicked(window); });
  return RowsOf(window, page, requests);
}

Picture FetchPicture(const Material& material, RadioButton category, const RetryPolicy& policy,
                     Pacer& pacer, MemoryClaim* claim) {
  Picture picture;
  const auto keep = [&](std::size_t bytes) {
    if (claim != nullptr) claim->Keep(bytes);
  };
  picture.requests = RunRoad(
      policy, pacer,
      [&] {
        // The last try's picture goes before this one comes.
        picture.bytes = Bytes();
        keep(0);
        // A fresh window for every try: the click may rewrite the row's addresses.
        MemoryWindow window(category);
        window.HoldSelectedRow(material.row);
        OnListClicked(window);
        picture.bytes = window.TakePictureBytes();
        // The road's other bodies have gone with the click.
        keep(picture.bytes.capacity());
      },
      claim);
  picture.fetched = std::chrono::system_clock::now();
  const RequestRecord* download = LastDownload(picture.requests);
  if (download != nullptr) picture.address = download->address;
  if (platform::TransferAbandoned()) {
    picture.bytes.clear();
    picture.failure = kStopped;
  }
  return picture;
}

std::size_t HoldDecodeMemory(const Picture& picture, MemoryClaim& claim) {
  if (!picture.failure.empty()) return 0;
  // A decode that the room left in the whole budget cannot hold takes all of it, so that it runs
  // beside nothing else rather than fail a picture that the window would show.
  const std::size_t pixels =
      std::min(platform::DecodeMemory(picture.bytes), claim.Limit() - claim.Held());
  Hold(claim, pixels);
  return pixels;
}

void DecodePicture(Picture& picture, MemoryClaim* claim, std::size_t held) {
  if (picture.failure.empty()) {
    if (const auto size = platform::DecodedImageSize(picture.bytes)) {
      picture.size = *size;
    } else {
      picture.failure = UndecodedFailure(picture.bytes, picture.requests);
    }
  }
  if (claim != nullptr) claim->Release(held);
}

std::string UndecodedFailure(const Bytes& bytes, const std::vector<RequestRecord>& requests) {
  std::string failure = FirstFailure(requests);
  if (!failure.empty()) return failure;
  if (LastDownload(requests) == nullptr) return "no picture address";
  return bytes.empty() ? "empty picture" : "not an image";
}

}  // namespace tuxia::batch
