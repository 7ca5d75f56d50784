/*
 * Decides whether a command call from a given origin is allowed under a resolved ACL and, if so,
 * which scope values come with it. check_call looks up denials and grants for the exact command
 * name. It filters each entry by origin through origin_matches and, for grants, also by webview or
 * window label through glob_match, which compiles its pattern with compile_glob on every call.
 * Service commands carry the "plugin:" prefix, and parse_service_command splits them so that the
 * service's global scopes can be added to the scopes of the granting entries.
 */
#include "shell/acl.hpp"

#include <algorithm>

#include "shell/utf8.hpp"

namespace shell {
namespace {

// Names that begin with this are service commands; check_call treats every other name as one of
// the application's own commands.
constexpr std::string_view kServiceCallPrefix = "plugin:";

struct GlobToken {
  enum Kind { kLiteral, kOne, kAny } kind;
  char c = 0;
};

// Nothing when the pattern ends in an unfinished escape.
std::optional<std::vector<GlobToken>> compile_glob(std::string_view pattern) {
  std::vector<GlobToken> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A backslash makes the next character literal, so "\*" matches a star and is never merged
    // with a neighbouring "*". A trailing backslash makes the whole pattern invalid, and
    // glob_match then matches nothing.
    if (c == '\\') {
      if (++i == pattern.size()) return std::nullopt;
      tokens.push_back({GlobToken::kLiteral, pattern[i]});
    } else if (c == '*') {
      // "**" means the same as "*": neither stops at "/".
      if (tokens.empty() || tokens.back().kind != GlobToken::kAny) {
        tokens.push_back({GlobToken::kAny});
      }
    } else if (c == '?') {
      tokens.push_back({GlobToken::kOne});
    } else {
      tokens.push_back({GlobToken::kLiteral, c});
    }
  }
  return tokens;
}

// Local entries apply only to local origins, and remote entries apply only to non-local origins
// whose URL matches the entry's pattern.
bool origin_matches(const ResolvedEntry& entry, const CallOrigin& origin) {
  if (entry.local) return origin.local;
  return !origin.local && glob_match(entry.remote_url_pattern, origin.url);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return glob_match(p, label); });
}

void append(std::vector<Json>& to, const std::vector<Json>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Splits "plugin:fs|read_file" into service "fs" and command "read_file". Only the text up to a
// second "|" counts as the command, and "plugin:fs" alone gives an empty command.
std::optional<ServiceCommand> parse_service_command(std::string_view name) {
  if (!name.starts_with(kServiceCallPrefix)) return std::nullopt;
  name.remove_prefix(kServiceCallPrefix.size());
  const std::size_t bar = name.find('|');
  if (bar == std::string_view::npos) return ServiceCommand{std::string(name), {}};
  std::string_view command = name.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  return ServiceCommand{std::string(name.substr(0, bar)), std::string(command)};
}

bool glob_match(std::string_view pattern, std::string_view text) {
  const auto compiled = compile_glob(pattern);
  if (!compiled) return false;
  const std::vector<GlobToken>& tokens = *compiled;

  // Greedy matching that backtracks only to the last "*": a later star can
  // absorb whatever an earlier one would have, so time stays O(p * t).
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < tokens.size()) {
      const GlobToken& tok = tokens[p];
      if (tok.kind == GlobToken::kAny) {
        star = p++;
        star_t = t;
        continue;
      }
      if (tok.kind == GlobToken::kOne) {
        t += utf8::next_unit(text, t).length;
        ++p;
        continue;
      }
      // Literals compare single bytes, while "?" and the star's retry step advance by a whole unit
      // as utf8::next_unit measures it.
      if (tok.c == text[t]) {
        ++t;
        ++p;
        continue;
      }
    }
    // On a mismatch, the last star takes one more unit and the tokens after it are tried again.
    // For "a*c" against "abbc", the star takes "b", then "bb", and "c" then matches at the end.
    if (star == std::string_view::npos) return false;
    star_t += utf8::next_unit(text, star_t).length;
    t = star_t;
    p = star + 1;
  }
  while (p < tokens.size() && tokens[p].kind == GlobToken::kAny) ++p;
  return p == tokens.size();
}

CheckResult check_call(const Acl& acl, std::string_view command, const CallOrigin& origin) {
  CheckResult result;
  const std::string name(command);
  const bool platform = name.starts_with(kServiceCallPrefix);

  bool denied = false;
  // A denial counts when any denial entry for the exact name matches the origin, whatever the
  // window or webview labels. A denial also skips the grant search below.
  if (auto it = acl.denied.find(name); it != acl.denied.end()) {
    denied = std::any_of(it->second.begin(), it->second.end(),
                         [&](const ResolvedEntry& e) { return origin_matches(e, origin); });
  }

  std::vector<const ResolvedEntry*> grant;
  if (auto it = acl.allowed.find(name); !denied && it != acl.allowed.end()) {
    for (const ResolvedEntry& e : it->second) {
      if (origin_matches(e, origin) &&
          (any_matches(e.webviews, origin.webview_label) || any_matches(e.windows, origin.window_label))) {
        grant.push_back(&e);
      }
    }
  }

  if (grant.empty()) {
    // The application's own commands have no manifest: its own pages may
    // call them ungranted, unless a denial names them.
    if (!platform && origin.local && !denied) {
      result.allowed = true;
      return result;
    }
    result.refusal = "Command " + name + " not allowed by ACL";
    return result;
  }

  result.allowed = true;
  // Each scope id is merged only once, even if several granting entries share it; entries without
  // a scope add nothing.
  std::vector<unsigned> seen;
  for (const ResolvedEntry* e : grant) {
    if (!e->scope || std::find(seen.begin(), seen.end(), *e->scope) != seen.end()) continue;
    seen.push_back(*e->scope);
    if (auto it = acl.command_scopes.find(*e->scope); it != acl.command_scopes.end()) {
      append(result.scope.allow, it->second.allow);
      append(result.scope.deny, it->second.deny);
    }
  }
  if (platform) {
    // platform guarantees the prefix, so parse_service_command returns a value here.
    const auto named = parse_service_command(name);
    if (auto it = acl.global_scopes.find(named->service); it != acl.global_scopes.end()) {
      append(result.scope.allow, it->second.allow);
      append(result.scope.deny, it->second.deny);
    }
  }
  return result;
}

}  // namespace shell
