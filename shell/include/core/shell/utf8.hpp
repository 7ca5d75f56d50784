// The one rule for ill-formed UTF-8, wherever bytes of unknown encoding become
// text (listings, asset paths, the program name, glob characters): a
// well-formed sequence stands, and each maximal subpart of an ill-formed one
// (the longest start of a sequence that could still be completed, or else a
// single byte) counts as one character and is shown as one U+FFFD, as Unicode
// recommends and browsers decode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Unit {
  std::size_t length;  // at least 1
  bool valid;          // a well-formed sequence, else one maximal subpart
};

// The character starting at `s[i]`, `i < s.size()`. Inline: the listing calls
// it for every non-ASCII byte of every name.
inline Unit next_unit(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {1, true};
  std::size_t need;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF; later bytes are any continuation byte.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0)
      lo = 0xA0;
    else if (lead == 0xED)
      hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0)
      lo = 0x90;
    else if (lead == 0xF4)
      hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t k = 1;
  for (; k <= need && i + k < s.size(); ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
  }
  return {k, k > need};
}

// `text` with each maximal subpart replaced.
std::string lossy(std::string_view text);

bool valid(std::string_view text);

}  // namespace shell::utf8
