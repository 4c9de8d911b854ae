#include "batch/file_name.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tuxia::batch {
namespace {

// An extension longer than this is taken for part of the name, so that the name keeps room.
constexpr std::size_t kLongestExtension = 32;

// The length of the well-formed UTF-8 character at the start of `text`; 0 when there is none.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Whole UTF-8 without a control character: the template's own text needs no mending, so the
// extension it gives is kept as it stands.
bool IsPlainUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    const auto lead = static_cast<unsigned char>(text[0]);
    if (length == 0 || lead < 0x20 || lead == 0x7F) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::size_t Length(const std::vector<NamePiece>& pieces) {
  std::size_t length = 0;
  for (const NamePiece& piece : pieces) length += piece.text.size();
  return length;
}

// `text` cut to at most `bytes`, where a UTF-8 character starts.
void CutText(std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  text.resize(bytes);
}

// Cuts the pieces of kind `cut` so that all the pieces come to at most `room` bytes if they can:
// each to one longest length, so that the longest give way first and short ones stay whole.
void CutPieces(std::vector<NamePiece>& pieces, NamePiece::Cut cut, std::size_t room) {
  std::size_t fixed = 0;
  std::size_t longest = 0;
  for (const NamePiece& piece : pieces) {
    if (piece.cut == cut) {
      longest = std::max(longest, piece.text.size());
    } else {
      fixed += piece.text.size();
    }
  }
  const std::size_t budget = room > fixed ? room - fixed : 0;
  const auto total = [&](std::size_t cap) {
    std::size_t sum = 0;
    for (const NamePiece& piece : pieces) {
      if (piece.cut == cut) sum += std::min(piece.text.size(), cap);
    }
    return sum;
  };
  // The longest length that fits, found by halving: the total grows with it.
  std::size_t low = 0;
  std::size_t high = longest;
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (total(middle) <= budget) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  for (NamePiece& piece : pieces) {
    if (piece.cut == cut) CutText(piece.text, low);
  }
}

// The pieces joined in at most `room` bytes, fields cut first and the template's text next; a
// leading "." that a cut uncovers becomes "_", and nothing at all "_".
std::string Fitted(std::vector<NamePiece> pieces, std::size_t room) {
  for (const auto cut : {NamePiece::Cut::kFirst, NamePiece::Cut::kLast}) {
    if (Length(pieces) > room) CutPieces(pieces, cut, room);
  }
  std::string name;
  for (const NamePiece& piece : pieces) name += piece.text;
  return SafeFileName(name, room);
}

}  // namespace

std::string PictureName::Path(int count) const {
  const std::string suffix = count > 1 ? " (" + std::to_string(count) + ")" : std::string();
  const std::size_t room = kFileNameLimit - extension.size() - suffix.size();
  const std::string name = Fitted(stem, room) + suffix + extension;
  return folder.empty() ? name : folder + "/" + name;
}

NameTemplate::NameTemplate()
    : text_(kDefaultNameTemplate), parts_{{{Field::kMd5, {}}, {Field::kText, ".png"}}} {}

std::optional<NameTemplate> NameTemplate::Parse(std::string_view text, std::string* error) {
  static constexpr std::pair<std::string_view, Field> kFields[] = {
      {"md5", Field::kMd5},     {"ext", Field::kExt},         {"id", Field::kId},
      {"title", Field::kTitle}, {"keyword", Field::kKeyword}, {"category", Field::kCategory},
      {"page", Field::kPage},   {"row", Field::kRow},
  };
  const auto fail = [&](std::string reason) -> std::optional<NameTemplate> {
    *error = std::move(reason);
    return std::nullopt;
  };
  if (text.empty()) return fail("the name template is empty");
  if (!IsPlainUtf8(text)) {
    return fail("the name template is not UTF-8 or holds a control character");
  }
  if (text.front() == '/' || text.back() == '/') {
    return fail(
        "the name template makes a path under the output folder; it cannot start or "
        "end with \"/\"");
  }
  NameTemplate parsed;
  parsed.text_ = std::string(text);
  parsed.parts_ = {{}};
  auto literal = [&](std::string_view piece) {
    Part& part = parsed.parts_.back();
    if (part.empty() || part.back().field != Field::kText) part.push_back({Field::kText, {}});
    part.back().text += piece;
  };
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '/') {
      if (parsed.parts_.back().empty()) return fail("the name template has an empty folder (//)");
      parsed.parts_.emplace_back();
      ++at;
    } else if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
      literal(text.substr(at, 1));
      at += 2;
    } else if (c == '}') {
      return fail("a \"}\" without its \"{\" in the name template (write \"}}\" for a brace)");
    } else if (c == '{') {
      const std::size_t close = text.find('}', at);
      if (close == std::string_view::npos) {
        return fail("a \"{\" without its \"}\" in the name template (write \"{{\" for a brace)");
      }
      const std::string_view name = text.substr(at + 1, close - at - 1);
      const auto* known = std::find_if(std::begin(kFields), std::end(kFields),
                                       [&](const auto& field) { return field.first == name; });
      if (known == std::end(kFields)) {
        return fail("unknown field {" + std::string(name) +
                    "} in the name template (md5, ext, id, title, keyword, category, page, row)");
      }
      parsed.parts_.back().push_back({known->second, {}});
      at = close + 1;
    } else {
      literal(text.substr(at, 1));
      ++at;
    }
  }
  return parsed;
}

std::string NameTemplate::FieldText(Field field, const NameFields& fields) {
  switch (field) {
    case Field::kMd5:
      return fields.md5;
    case Field::kExt:
      return fields.ext;
    case Field::kId:
      return fields.id;
    case Field::kTitle:
      return fields.title;
    case Field::kKeyword:
      return fields.keyword;
    case Field::kCategory:
      return fields.category;
    case Field::kPage:
      return std::to_string(fields.page);
    case Field::kRow:
      return fields.row;
    case Field::kText:
      break;
  }
  return {};
}

std::vector<NamePiece> NameTemplate::Rendered(const Part& part, std::size_t from, std::size_t to,
                                              const NameFields& fields) {
  std::vector<NamePiece> pieces;
  for (std::size_t i = from; i < to; ++i) {
    const Field field = part[i].field;
    NamePiece::Cut cut = NamePiece::Cut::kFirst;
    if (field == Field::kText) cut = NamePiece::Cut::kLast;
    if (field == Field::kMd5 || field == Field::kExt || field == Field::kPage) {
      cut = NamePiece::Cut::kNever;
    }
    const std::string text = field == Field::kText ? part[i].text : FieldText(field, fields);
    // Made safe a piece at a time, every length kept: the name's first byte and the empty name
    // are seen to once the name is whole.
    pieces.push_back({SafeFileName("x" + text, text.size() + 1).substr(1), cut});
  }
  return pieces;
}

PictureName NameTemplate::Render(const NameFields& fields) const {
  PictureName name;
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
    if (!name.folder.empty()) name.folder += '/';
    name.folder += Fitted(Rendered(parts_[i], 0, parts_[i].size(), fields), kMaxNameBytes);
  }
  // The extension runs from the last "." of the template's text in the last part, when only
  // text and {ext} follow it: a "." that a title brings is no extension.
  const Part& last = parts_.back();
  std::size_t dotPiece = last.size();
  std::size_t dot = std::string::npos;
  for (std::size_t i = last.size(); i-- > 0;) {
    if (last[i].field == Field::kText) {
      dot = last[i].text.rfind('.');
      if (dot != std::string::npos) {
        dotPiece = i;
        break;
      }
    } else if (last[i].field != Field::kExt) {
      break;
    }
  }
  name.stem = Rendered(last, 0, last.size(), fields);
  if (dotPiece < last.size()) {
    const std::string& text = last[dotPiece].text;
    std::string extension = text.substr(dot);
    for (const NamePiece& piece : Rendered(last, dotPiece + 1, last.size(), fields)) {
      extension += piece.text;
    }
    if (extension.size() <= kLongestExtension) {
      name.extension = std::move(extension);
      name.stem = Rendered(last, 0, dotPiece, fields);
      if (dot > 0) name.stem.push_back({text.substr(0, dot), NamePiece::Cut::kLast});
    }
  }
  return name;
}

std::string MaterialNumber(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? address : address.substr(slash + 1);
  const std::size_t first = last.find_first_of("0123456789");
  if (first == std::string_view::npos) return {};
  const std::size_t end = last.find_first_not_of("0123456789", first);
  return std::string(last.substr(first, end - first));
}

std::string_view CategoryName(RadioButton category) {
  switch (category) {
    case RadioButton::Background:
      return "background";
    case RadioButton::WordArt:
      return "wordart";
    case RadioButton::Element:
      break;
  }
  return "element";
}

}  // namespace tuxia::batch
