/*
 * Parses the record written beside a picture. Reader walks the text once with a single cursor,
 * accepting one flat JSON object whose values are strings or bare number-like words, and returns
 * its members as a map of text. ReadInfoRecord looks up each known member and converts numbers
 * with from_chars and the fetch time with strptime and timegm. An absent member reads as empty, so
 * its field becomes empty text, 0 or the epoch.
 */
#include "batch/info_reader.h"

#include <charconv>
#include <ctime>
#include <map>
#include <string>

namespace tuxia::batch {
namespace {

// Parses a borrowed view, so the text must outlive the Reader; at_ only moves forward and is
// checked against the end before every read.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The members of the one object, strings decoded and numbers as written; empty when the text
  // is no flat object.
  std::optional<std::map<std::string, std::string>> Object() {
    std::map<std::string, std::string> members;
    if (!Take('{')) return std::nullopt;
    if (!Take('}')) {
      do {
        auto name = String();
        if (!name || !Take(':')) return std::nullopt;
        auto value = Value();
        if (!value) return std::nullopt;
        // A repeated name keeps the value written last.
        members[*name] = std::move(*value);
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    }
    SkipSpace();
    // Text other than white space after the closing brace rejects the whole record.
    if (at_ != text_.size()) return std::nullopt;
    return members;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  bool Take(char c) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  std::optional<std::string> Value() {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == '"') return String();
    // A bare value is the longest run of characters found in numbers, true, false and null; a
    // nested object or array matches none of them and fails here.
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view("+-.0123456789eEtruefalsn").find(text_[at_]) !=
                                     std::string_view::npos) {
      ++at_;
    }
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  std::optional<unsigned> Hex4() {
    unsigned value = 0;
    // Fails when fewer than four characters remain. from_chars must also take exactly four hex
    // digits, so "12G4" fails.
    if (text_.size() - at_ < 4) return std::nullopt;
    const auto [end, error] =
        std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return value;
  }

  // Encodes a code point as one to four UTF-8 bytes; 0xE9, for example, gives 0xC3 0xA9.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // "\uXXXX", a surrogate pair taken whole; a lone surrogate is no character.
  bool Escaped(std::string& out) {
    auto code = Hex4();
    if (!code) return false;
    if (*code >= 0xD800 && *code < 0xDC00) {
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      const auto low = Hex4();
      if (!low || *low < 0xDC00 || *low >= 0xE000) return false;
      code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    } else if (*code >= 0xDC00 && *code < 0xE000) {
      return false;
    }
    AppendUtf8(out, *code);
    return true;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Raw control characters may not appear inside a string; they must be escaped.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      static constexpr std::string_view kFrom = "\"\\/bfnrt";
      static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      if (const auto i = kFrom.find(e); i != std::string_view::npos) {
        // kFrom and kTo line up by position, so each simple escape maps to the character at the
        // same index.
        out += kTo[i];
      } else if (e != 'u' || !Escaped(out)) {
        return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

template <typename Number>
Number NumberOf(const std::string& text) {
  Number value{};
  // The from_chars result is not checked. Empty or unparsable text leaves 0, and a leading number
  // is taken as far as it goes, so "12px" gives 12.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "2024-05-01T08:30:00Z"; the epoch for anything else.
std::chrono::system_clock::time_point TimeOf(const std::string& text) {
  std::tm utc{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  // A string that does not match the pattern, or has anything after the Z, gives the default time
  // point.
  if (!end || *end != '\0') return {};
  return std::chrono::system_clock::from_time_t(timegm(&utc));
}

}  // namespace

std::optional<PictureInfo> ReadInfoRecord(std::string_view text) {
  auto members = Reader(text).Object();
  if (!members) return std::nullopt;
  auto& m = *members;
  PictureInfo info;
  // operator[] inserts an empty string for a missing member, which is why missing fields come out
  // empty or 0.
  info.keyword = m["keyword"];
  info.category = m["category"];
  info.page = NumberOf<int>(m["page"]);
  info.row = m["row"];
  info.title = m["title"];
  info.material = m["material"];
  info.picture = m["picture"];
  info.md5 = m["md5"];
  info.bytes = NumberOf<std::size_t>(m["bytes"]);
  info.width = NumberOf<int>(m["width"]);
  info.height = NumberOf<int>(m["height"]);
  info.contentType = m["content_type"];
  info.fetched = TimeOf(m["fetched"]);
  return info;
}

}  // namespace tuxia::batch
