// The record beside a picture read from any bytes: never a crash, and a record that is read
// back is the same when written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "batch/info_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = tuxia::batch::ReadInfoRecord(text);
  if (!read) return 0;
  const auto again = tuxia::batch::ReadInfoRecord(tuxia::batch::InfoRecordText(*read));
  if (!again || again->title != read->title || again->material != read->material) std::abort();
  return 0;
}
