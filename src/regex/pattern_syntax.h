#pragma once
// The object's pattern syntax where it differs from PCRE2's, and the rewriting that gives PCRE2
// the same meaning. In the object's syntax an escaped letter that has no meaning of its own (\q,
// and also \A, \z, \h, \K, \Q and the other letters PCRE2 gives one) stands for that letter, \v
// is the vertical tab, and \c not followed by a letter is a backslash and a c. Inside a class,
// \B is a B, [ is a bracket (there are no [:name:] classes), and a hyphen next to a class escape
// (\d, \w, \s and their capitals) is a hyphen, as in [\d-z]. Empty classes, [] matching nothing
// and [^] matching every character, are PCRE2_ALLOW_EMPTY_CLASS's and need no rewriting.
#include <string>
#include <string_view>

namespace tuxia::regex {

// `pattern` rewritten so that PCRE2 (with PCRE2_ALT_BSUX and PCRE2_ALLOW_EMPTY_CLASS) reads it
// as the object does. Everything the rewriting does not name passes unchanged.
[[nodiscard]] std::u16string ToPcreSyntax(std::u16string_view pattern);

}  // namespace tuxia::regex
