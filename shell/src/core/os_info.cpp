#include "core/os_info.hpp"

namespace shell {

std::optional<std::string> locale_tag(const std::function<const char*(const char*)>& getenv) {
  std::string value;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(name);
    if (v && *v) {
      value = v;
      break;
    }
  }
  auto cut = value.find_first_of(".@");
  if (cut != std::string::npos) value.erase(cut);
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  for (auto& c : value) {
    if (c == '_') c = '-';
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return std::nullopt;
  }
  return value;
}

std::optional<std::string> os_release_version(std::string_view content) {
  while (!content.empty()) {
    auto nl = content.find('\n');
    auto line = content.substr(0, nl);
    content = nl == std::string_view::npos ? std::string_view() : content.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with("VERSION_ID=")) continue;
    auto value = line.substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace shell
