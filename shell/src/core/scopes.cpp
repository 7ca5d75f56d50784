/*
 * Decides whether a call's scope admits a URL or a text by scanning its deny entries before its
 * allow entries, so a matching deny entry settles the answer before any allow entry is read.
 * Entries that are not objects, or have no string under the key, are skipped. When no allow entry
 * matches, the answer is no.
 */
#include "core/scopes.hpp"

#include "shell/acl.hpp"

namespace shell {
namespace {

// Returns a pointer into the entry, not a copy. It is null for a non-object, a missing key or a
// non-string value.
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

}  // namespace shell
