// URLs as the web parses them (for the schemes the HTTP client fetches) and the
// part of the URL Pattern syntax that scope entries use: a protocol, an
// optional user and password, a hostname, an optional port, a pathname with
// "*" wildcards and optional search and hash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct ParsedUrl {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded as in the URL
  std::string password;
  std::string host;                     // lower case, percent-decoded; IPv4 in dotted form; IPv6 in brackets
  std::string port;                     // decimal, empty for the scheme's default
  std::string path;                     // dot segments removed; "/" at least for special schemes
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  bool special = false;                 // http, https, ws, wss, ftp: has an authority

  // The canonical form, the one that is matched and fetched.
  std::string href() const;
};

// An absolute URL; nothing for text that is not one (relative references,
// bad hosts or ports, hosts outside ASCII).
std::optional<ParsedUrl> parse_url(std::string_view text);

class UrlPattern {
 public:
  // Nothing for a pattern outside the supported syntax.
  static std::optional<UrlPattern> parse(std::string_view pattern);
  bool matches(const ParsedUrl& url) const;

 private:
  std::string protocol_, username_, password_, hostname_, port_, pathname_, search_, hash_;
};

}  // namespace shell
