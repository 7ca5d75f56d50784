#include "core/scopes.hpp"

#include <vector>

#include "shell/acl.hpp"

namespace shell {
namespace {

const std::string* entry_text(const Json& entry, std::string_view key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

bool url_pattern_scope_allows(const CallScope& scope, const ParsedUrl& url) {
  for (const auto& entry : scope.deny) {
    const auto* text = entry_text(entry, "url");
    if (!text) continue;
    auto pattern = UrlPattern::parse(*text);
    if (!pattern || pattern->matches(url)) return false;
  }
  for (const auto& entry : scope.allow) {
    const auto* text = entry_text(entry, "url");
    if (!text) continue;
    auto pattern = UrlPattern::parse(*text);
    if (pattern && pattern->matches(url)) return true;
  }
  return false;
}

bool glob_scope_allows(const CallScope& scope, std::string_view key, std::string_view text) {
  for (const auto& entry : scope.deny) {
    const auto* pattern = entry_text(entry, key);
    if (pattern && glob_match(*pattern, text)) return false;
  }
  for (const auto& entry : scope.allow) {
    const auto* pattern = entry_text(entry, key);
    if (pattern && glob_match(*pattern, text)) return true;
  }
  return false;
}

std::optional<std::string> normalise_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (auto seg : parts) {
    out += '/';
    out += seg;
  }
  return out.empty() ? "/" : out;
}

}  // namespace shell
