/*
 * Writes the JSON record kept beside a picture and tells whether a text has its shape.
 * InfoRecordText joins values formatted by JsonString, JsonRowNumber and UtcTimeText in a fixed
 * order, one member a line. IsInfoRecordText checks only for the first member, an md5 line and the
 * closing brace line.
 */
#include "batch/picture_info.h"

#include <cstdio>
#include <ctime>

namespace tuxia::batch {
std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the quote and the backslash get a backslash; bytes from 0x80 up pass unchanged, so
    // UTF-8 text stays as it is.
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonRowNumber(std::string_view row) {
  // Only nonempty text of fewer than 10 digits goes out bare: "12" gives 12, while "12a" gives
  // "12a" in quotes.
  const bool digits = !row.empty() && row.size() < 10 &&
                      row.find_first_not_of("0123456789") == std::string_view::npos;
  return digits ? std::string(row) : JsonString(row);
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills this call's own tm rather than shared storage, so threads may format times at
  // once.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string InfoRecordText(const PictureInfo& info) {
  return "{\n  \"keyword\": " + JsonString(info.keyword) +
         ",\n  \"category\": " + JsonString(info.category) +
         ",\n  \"page\": " + std::to_string(info.page) +
         ",\n  \"row\": " + JsonRowNumber(info.row) + ",\n  \"title\": " + JsonString(info.title) +
         ",\n  \"material\": " + JsonString(info.material) +
         ",\n  \"picture\": " + JsonString(info.picture) + ",\n  \"md5\": " + JsonString(info.md5) +
         ",\n  \"bytes\": " + std::to_string(info.bytes) +
         ",\n  \"width\": " + std::to_string(info.width) +
         ",\n  \"height\": " + std::to_string(info.height) +
         ",\n  \"content_type\": " + JsonString(info.contentType) +
         ",\n  \"fetched\": " + JsonString(UtcTimeText(info.fetched)) + "\n}\n";
}

bool IsInfoRecordText(std::string_view text) {
  return text.starts_with("{\n  \"keyword\": ") && text.find("\n  \"md5\": ") != text.npos &&
         text.ends_with("\n}\n");
}

}  // namespace tuxia::batch
