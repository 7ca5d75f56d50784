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
  // The port that is connected to: `port`, else the scheme's default.
  std::string port_or_default() const;
  // Credentials given as plain text, not as URL text: every byte but the
  // unreserved ones is percent-encoded, so every reader decodes the same bytes.
  void set_credentials(std::string_view user, std::string_view pass);
  // The scheme and, for a special URL, the authority: href() up to the path.
  std::string href_before_path() const;
};

// An absolute URL; nothing for text that is not one (relative references,
// bad hosts or ports, hosts outside ASCII).
std::optional<ParsedUrl> parse_url(std::string_view text);

// `text` read against `base` as the web reads a link or a redirect's
// Location: an absolute URL, or a reference relative to a special base.
std::optional<ParsedUrl> parse_url(std::string_view text, const ParsedUrl& base);

// Whether `text` holds a C0 control character or DEL. A URL that the host
// hands on to a library is refused whole when it does: GLib cuts it at a NUL,
// and reads a tab or a newline otherwise than the web does.
bool has_control_character(std::string_view text);

// The refusal of such a URL: `what`, the URL with each control character
// written as \uXXXX (a NUL would end the text), and the reason.
std::string control_character_refusal(std::string_view what, std::string_view url);

class UrlPattern {
 public:
  // Nothing for a pattern outside the supported syntax.
  static std::optional<UrlPattern> parse(std::string_view pattern);
  bool matches(const ParsedUrl& url) const;

 private:
  std::string protocol_, username_, password_, hostname_, port_, pathname_, search_, hash_;
};

}  // namespace shell
