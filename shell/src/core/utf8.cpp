#include "shell/utf8.hpp"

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
  for (std::size_t i = 0; i < text.size();) {
    const Unit unit = next_unit(text, i);
    if (!unit.valid) return false;
    i += unit.length;
  }
  return true;
}

}  // namespace shell::utf8
