#include "regex/pattern_syntax.h"

namespace tuxia::regex {
namespace {

bool IsAsciiLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// The escapes that stand for a set of characters.
bool IsClassEscape(char16_t letter) {
  return std::u16string_view(u"dDwWsS").find(letter) != std::u16string_view::npos;
}

// Letters whose escape means the same to PCRE2 as to the object: the class escapes, \b (a word
// boundary, or in a class the backspace), \B (outside a class), \f, \n, \r, \t, and the forms
// \xHH and \uHHHH, which PCRE2_ALT_BSUX reads as the object does.
bool KeepsItsEscape(char16_t letter, bool inClass) {
  if (letter == u'B') return !inClass;
  return IsClassEscape(letter) ||
         std::u16string_view(u"bfnrtxu").find(letter) != std::u16string_view::npos;
}

class Rewriter {
 public:
  explicit Rewriter(std::u16string_view pattern) : pattern_(pattern) {}

  std::u16string Run() {
    while (at_ < pattern_.size()) {
      const char16_t unit = pattern_[at_];
      if (unit == u'\\') {
        Escape();
      } else if (inClass_) {
        ClassUnit(unit);
      } else if (unit == u'[') {
        OpenClass();
      } else {
        Take(1);
      }
    }
    return std::move(out_);
  }

 private:
  [[nodiscard]] char16_t At(std::size_t offset) const {
    return at_ + offset < pattern_.size() ? pattern_[at_ + offset] : u'\0';
  }

  void Take(std::size_t units) {
    out_.append(pattern_.substr(at_, units));
    at_ += units;
    afterClassEscape_ = false;
  }

  // A backslash and what follows it. A backslash at the end stays, and PCRE2 refuses it.
  void Escape() {
    const char16_t letter = At(1);
    if (!IsAsciiLetter(letter)) {
      Take(at_ + 1 < pattern_.size() ? 2 : 1);
      return;
    }
    if (letter == u'c') {
      if (IsAsciiLetter(At(2))) {
        Take(3);
      } else {
        out_ += u"\\\\";  // the backslash alone; the c follows as itself
        ++at_;
      }
      return;
    }
    if (letter == u'v') {
      out_ += u"\\x0B";
    } else if (KeepsItsEscape(letter, inClass_)) {
      out_ += u'\\';
      out_ += letter;
    } else {
      out_ += letter;
    }
    at_ += 2;
    afterClassEscape_ = inClass_ && IsClassEscape(letter);
  }

  // "[" or "[^", and "]" right after it, which ends the class at once.
  void OpenClass() {
    Take(At(1) == u'^' ? 2 : 1);
    if (At(0) == u']') {
      Take(1);
      return;
    }
    inClass_ = true;
  }

  void ClassUnit(char16_t unit) {
    if (unit == u']') {
      inClass_ = false;
      Take(1);
    } else if (unit == u'[') {
      out_ += u"\\[";
      ++at_;
      afterClassEscape_ = false;
    } else if (unit == u'-' && (afterClassEscape_ || (At(1) == u'\\' && IsClassEscape(At(2))))) {
      out_ += u"\\-";
      ++at_;
      afterClassEscape_ = false;
    } else {
      Take(1);
    }
  }

  std::u16string_view pattern_;
  std::size_t at_ = 0;
  std::u16string out_;
  bool inClass_ = false;
  bool afterClassEscape_ = false;
};

}  // namespace

std::u16string ToPcreSyntax(std::u16string_view pattern) { return Rewriter(pattern).Run(); }

}  // namespace tuxia::regex
