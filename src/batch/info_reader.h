#pragma once
// Reading back the record that tuxia-get writes beside a picture ("<name>.json").
#include <optional>
#include <string_view>

#include "batch/picture_info.h"

namespace tuxia::batch {

// The record of InfoRecordText: one flat JSON object of strings and numbers. Members it does not
// know are passed over, missing ones stay empty; anything that is not such an object (a nested
// value, a broken string, text after it) gives nothing.
[[nodiscard]] std::optional<PictureInfo> ReadInfoRecord(std::string_view text);

}  // namespace tuxia::batch
