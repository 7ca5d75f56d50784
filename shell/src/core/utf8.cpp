#include "shell/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace shell::utf8 {

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Unit unit = next_unit(text, i);
    if (unit.valid) {
      out.append(text.substr(i, unit.length));
    } else {
      out.append(kReplacement);
    }
    i += unit.length;
  }
  return out;
}

bool valid(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (std::size_t i = 0; i < text.size();) {
    // Eight ASCII bytes at a time: a JSON or listing answer is nearly all
    // ASCII, and a large one is checked whole before it is sent.
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const Unit unit = next_unit(text, i);
    if (!unit.valid) return false;
    i += unit.length;
  }
  return true;
}

}  // namespace shell::utf8
