#pragma once
// The record written beside a picture ("<name>.json"): what it is and where it came from.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tuxia::batch {

// Texts in UTF-8.
struct PictureInfo {
  std::string keyword;
  std::string category;
  int page = 0;
  std::string row;
  std::string title;
  std::string material;  // the material's page address
  std::string picture;   // the picture's address
  std::string md5;
  std::size_t bytes = 0;
  int width = 0;
  int height = 0;
  std::string contentType;
  std::chrono::system_clock::time_point fetched;
};

// A JSON object, one member a line, ended by a line end.
[[nodiscard]] std::string InfoRecordText(const PictureInfo& info);

// Whether `text` has the shape of a record that InfoRecordText writes.
[[nodiscard]] bool IsInfoRecordText(std::string_view text);

// `text` as a JSON string, quotes included; control characters escaped, the rest as it is.
[[nodiscard]] std::string JsonString(std::string_view text);

// A row's number as a JSON number, as the list writes it in digits; any other text as a string.
[[nodiscard]] std::string JsonRowNumber(std::string_view row);

// "2024-05-01T08:30:00Z".
[[nodiscard]] std::string UtcTimeText(std::chrono::system_clock::time_point time);

}  // namespace tuxia::batch
