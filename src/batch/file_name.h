#pragma once
// The names of saved pictures, built from a template of fields ("{keyword}/{title}.{ext}"):
// the template's "/" makes folders under the output folder, and every part of the path is made
// fit to stand as a name in a folder there, whatever a field holds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/safe_name.h"
#include "window/controls.h"

namespace tuxia::batch {

// The window's rule: the MD5 of the bytes and ".png".
inline constexpr std::string_view kDefaultNameTemplate = "{md5}.png";

// The longest picture file name: its record "<name>.json" must fit beside it, and so must the
// temporary name that a save passes through where the file system makes no unnamed files
// ("<name>.json.part-<pid>-<n>", at most 24 bytes more).
inline constexpr std::size_t kFileNameLimit = kMaxNameBytes - 5 - 24;

// What a name can be made of; texts in UTF-8.
struct NameFields {
  std::string md5;
  std::string ext;  // from the bytes: png, jpg, gif, webp, bmp
  std::string id;   // the material's number in its address
  std::string title;
  std::string keyword;
  std::string category;  // element, background, wordart
  int page = 0;
  std::string row;
};

// A piece of a rendered file name, with how readily it gives way when the name is too long.
struct NamePiece {
  enum class Cut {
    kNever,  // {md5}, {ext}, {page}: what tells pictures apart or names their kind
    kLast,   // the template's own text, the separators between fields
    kFirst,  // {title} {keyword} {category} {id} {row}: texts of any length
  };
  std::string text;  // made safe
  Cut cut = Cut::kFirst;
  bool operator==(const NamePiece&) const = default;
};

// A rendered name: the folders under the output folder and the file's name, its extension
// apart so that a count can go before it.
struct PictureName {
  std::string folder;           // empty, or safe parts joined by "/"
  std::vector<NamePiece> stem;  // the file's name before the extension
  std::string extension;        // empty, or from the template's last "." on: ".png"

  // "folder/stem.ext", or "folder/stem (n).ext" for a count n above 1, the file's name at most
  // kFileNameLimit bytes: only the stem's fields are cut when it is longer, each on a character
  // boundary, the longest first; the template's text only when the fields are gone, and the
  // digest, the extension and the count never, unless they alone outgrow the limit.
  [[nodiscard]] std::string Path(int count = 1) const;
  bool operator==(const PictureName&) const = default;
};

class NameTemplate {
 public:
  // kDefaultNameTemplate.
  NameTemplate();

  // A template of UTF-8 text and the fields {md5} {ext} {id} {title} {keyword} {category}
  // {page} {row}; "{{" and "}}" stand for a brace. Nothing when it is malformed, with the
  // reason: an unknown field, a lone brace, text that is not UTF-8 or holds a control
  // character, an empty template or part, or a path that starts or ends with "/". Every part
  // between its "/" is made safe (SafeFileName) once its fields are filled in.
  [[nodiscard]] static std::optional<NameTemplate> Parse(std::string_view text, std::string* error);

  [[nodiscard]] PictureName Render(const NameFields& fields) const;
  // The template as it was written.
  [[nodiscard]] const std::string& Text() const { return text_; }
  bool operator==(const NameTemplate& other) const { return text_ == other.text_; }

 private:
  enum class Field { kText, kMd5, kExt, kId, kTitle, kKeyword, kCategory, kPage, kRow };
  struct Piece {
    Field field = Field::kText;
    std::string text;  // the literal text of a kText piece
  };
  using Part = std::vector<Piece>;

  // Pieces [from, to) of `part`, filled in and made safe.
  [[nodiscard]] static std::vector<NamePiece> Rendered(const Part& part, std::size_t from,
                                                       std::size_t to, const NameFields& fields);
  [[nodiscard]] static std::string FieldText(Field field, const NameFields& fields);

  std::string text_;
  std::vector<Part> parts_;  // between the template's "/"
};

// The material's number: the first run of digits in the last part of its address
// ("http://host/sucai/1234.html" gives "1234"); empty when there is none.
[[nodiscard]] std::string MaterialNumber(std::string_view address);

// element, background or wordart.
[[nodiscard]] std::string_view CategoryName(RadioButton category);

}  // namespace tuxia::batch
