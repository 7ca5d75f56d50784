// Places in the page-side scripts (shell/js/scripts) that the host fills in
// before it hands a script to the page: each a string literal, so that the
// script file stays one that its checks can read.
#pragma once

#include <string>
#include <string_view>

namespace shell::scripts {

// Whether `place` is in `script` exactly once; checked at compile time
// against the embedded script, so that an edit cannot lose or repeat it.
// Compares by index: GCC cannot fold string_view::find's pointer test when
// the address sanitizer is on.
constexpr bool once_in(std::string_view script, std::string_view place) {
  std::size_t found = 0;
  for (std::size_t at = 0; at + place.size() <= script.size(); ++at) {
    std::size_t i = 0;
    while (i < place.size() && script[at + i] == place[i]) ++i;
    if (i == place.size()) ++found;
  }
  return found == 1;
}

// `script` with its one `place` replaced by `text`.
inline std::string filled(std::string_view script, std::string_view place, std::string_view text) {
  const std::size_t at = script.find(place);
  std::string out(script.substr(0, at));
  out += text;
  out += script.substr(at + place.size());
  return out;
}

}  // namespace shell::scripts
