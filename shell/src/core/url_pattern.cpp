/*
 * Parses URL text into canonical parts for the special schemes, and parses and matches the subset
 * of URL Pattern syntax that scopes use. parse_url cleans the text, cuts off the fragment and then
 * the query, and splits the authority from the path. It then canonicalises each part: the host is
 * lowercased, decoded and IPv4-normalised, a default port is emptied, and dot segments are
 * removed. The relative overload never parses anything itself; it rebuilds an absolute text from
 * the base's parts and hands it to parse_url. UrlPattern::parse turns a pattern into eight
 * component globs, and matches compares each glob with the ParsedUrl part of the same name through
 * component_match.
 */
#include "core/url_pattern.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace shell {
namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// Empty for the non-special schemes, so parse_port and port_or_default leave their ports as they
// are.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// C0 controls and DEL.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// `c` as two uppercase hex digits, after `prefix` ("%" or "\\u00").
void append_escaped(std::string& out, std::string_view prefix, unsigned char c) {
  // Indexed by the high nibble and then the low one, so 0x7F becomes "7F".
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += prefix;
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything that is not a hex digit; callers test for >= 0 before they use the
// value.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

enum class EncodeSet { fragment, query, special_query, path, userinfo };

// Bytes outside 0x21..0x7E are encoded in every set. The fragment set adds "<>` and a double
// quote. The query set adds "#<> and a double quote. The special query set also adds a single
// quote. The path set adds ?^`{} to the query set, and the userinfo set adds /:;=@[\]| to the path
// set.
bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x21 || c > 0x7E) return true;
  auto in = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (set == EncodeSet::fragment) return in("\"<>`");
  if (in("\"#<>")) return true;
  if (set == EncodeSet::query) return false;
  if (set == EncodeSet::special_query) return c == '\'';
  if (in("?^`{}")) return true;
  if (set == EncodeSet::path) return false;
  return in("/:;=@[\\]|");
}

// Bytes listed in `keep` are copied unchanged even when the set would encode them.
std::string percent_encode(std::string_view s, EncodeSet set, std::string_view keep = {}) {
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set) && keep.find(ch) == std::string_view::npos) {
      append_escaped(out, "%", c);
    } else {
      out += ch;
    }
  }
  return out;
}

// A '%' that is not followed by two hex digits is copied as it stands: "%41" becomes "A", but
// "%4g" stays "%4g".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Dot segments are also recognised in their percent-encoded forms, in any letter case.
bool is_single_dot(std::string_view seg) { return seg == "." || to_lower(seg) == "%2e"; }
bool is_double_dot(std::string_view seg) {
  auto l = to_lower(seg);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// A special URL's path: backslashes are separators and dot segments go.
std::string normalise_path(std::string_view raw) {
  // Backslashes become slashes and the leading slash is dropped, so that every segment lies
  // between separators.
  std::string p(raw);
  for (auto& c : p)
    if (c == '\\') c = '/';
  if (!p.empty() && p[0] == '/') p.erase(0, 1);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto slash = p.find('/', start);
    bool last = slash == std::string::npos;
    std::string seg = p.substr(start, last ? std::string::npos : slash - start);
    // A ".." removes the previous kept segment, if there is one. As the last segment it leaves an
    // empty one, so the path keeps a trailing slash: "/a/b/.." gives "/a/".
    if (is_double_dot(seg)) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (is_single_dot(seg)) {
      if (last) out.emplace_back();
    } else {
      // Only ordinary segments are kept, each encoded with the path set.
      out.push_back(percent_encode(seg, EncodeSet::path));
    }
    if (last) break;
    start = slash + 1;
  }
  std::string path;
  for (const auto& seg : out) path += "/" + seg;
  // An empty path, or one whose segments all cancel out, yields "/".
  return path.empty() ? "/" : path;
}

// One IPv4 part: decimal, octal with a leading 0, hexadecimal with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  // A lone "0" is decimal zero, and "0x" with no digits yields 0.
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int d = hex_value(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // A value is refused as soon as it passes 0xFFFFFFFF, which also keeps the next multiplication
    // from overflowing.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}

// The host's dot-separated parts, empty ones included.
std::vector<std::string_view> host_labels(std::string_view host) {
  // For example, "a..b." gives "a", an empty part, "b" and an empty part.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One trailing dot is ignored. The host counts as numeric when its last label is all decimal
// digits or a valid 0x number, as in "example.1" or "x.0x1f"; "1.example" does not count.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = host_labels(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = host_labels(host);
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    if (part.empty()) return std::nullopt;
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<std::string> parse_host(std::string_view raw) {
  if (raw.empty()) return std::nullopt;
  // A bracketed host keeps its brackets. Its characters are only checked against hex digits,
  // colons and dots, and then lowercased.
  if (raw.front() == '[') {
    if (raw.size() < 3 || raw.back() != ']') return std::nullopt;
    auto inner = raw.substr(1, raw.size() - 2);
    if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return std::nullopt;
    return "[" + to_lower(inner) + "]";
  }
  // Decoding happens before the character checks, so an encoded forbidden byte such as %2F is
  // refused too.
  std::string host = to_lower(percent_decode(raw));
  if (host.empty()) return std::nullopt;
  for (char ch : host) {
    auto c = static_cast<unsigned char>(ch);
    // No internationalised names: only plain ASCII hosts are accepted.
    if (c < 0x21 || c >= 0x7F) return std::nullopt;
    if (std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos) return std::nullopt;
  }
  // A host whose last label is numeric must parse as IPv4; it is never kept as a name.
  if (ends_in_number(host)) return parse_ipv4(host);
  return host;
}

std::optional<std::string> parse_port(std::string_view raw, std::string_view scheme) {
  // Empty port text means the scheme's default and yields an empty port rather than a failure.
  if (raw.empty()) return std::string();
  if (raw.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : raw) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // A value is refused as soon as it passes 65535, so long runs of digits cannot overflow.
    if (value > 65535) return std::nullopt;
  }
  std::string port = std::to_string(value);
  // to_string drops leading zeros: "0443" for https becomes "443" and then empty, because 443 is
  // the default.
  if (port == default_port(scheme)) return std::string();
  return port;
}

// Glob over one component: "*" any run, "\" escapes the next character.
bool component_match(std::string_view pattern, std::string_view text) {
  // star_p is where matching resumes after the last '*', and star_t is how far that star has
  // absorbed the text. On a mismatch the star takes one more character and matching restarts from
  // star_p. For "a*c" against "abbc", both b's fail against "c" and are absorbed, and then the "c"
  // matches.
  std::size_t p = 0, t = 0, star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t len = 1;
      char want = pattern[p];
      // A lone backslash at the end of the pattern is compared literally.
      if (want == '\\' && p + 1 < pattern.size()) want = pattern[p + 1], len = 2;
      if (want == text[t]) {
        p += len;
        ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Group, regular-expression and modifier syntax is outside what is supported.
bool plain_component(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // The character after a backslash is skipped, so "\(" is a literal parenthesis.
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+') return false;
    // A ':' followed by a letter, '_' or '$' starts a named group. A ':' before a digit, as before
    // a port, is allowed.
    if (c == ':' && i + 1 < s.size() && (is_alpha(s[i + 1]) || s[i + 1] == '_' || s[i + 1] == '$'))
      return false;
    if (c == '?' && i > 0 && s[i - 1] == '*') return false;
  }
  return true;
}

// Works like find_first_of, but never matches the character right after a backslash.
std::size_t find_unescaped(std::string_view s, std::string_view chars, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (chars.find(s[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

// An authority less its user part, split into host and port. A bracketed
// (IPv6) host keeps its colons and may be followed only by ":" and a port;
// otherwise the port starts after the colon at `colon` (npos: no port).
std::optional<std::pair<std::string_view, std::string_view>> split_host_port(std::string_view authority,
                                                                             std::size_t colon) {
  // For example, "[::1]:8080" gives the host "[::1]" and the port "8080", while "[::1]x" is
  // refused.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    auto after = authority.substr(close + 1);
    if (after.empty()) return std::pair{authority.substr(0, close + 1), std::string_view()};
    if (after.front() != ':') return std::nullopt;
    return std::pair{authority.substr(0, close + 1), after.substr(1)};
  }
  // "a:b:c" gives the host "a" and the port "b:c", which the port checks then refuse.
  if (colon == std::string_view::npos) return std::pair{authority, std::string_view()};
  return std::pair{authority.substr(0, colon), authority.substr(colon + 1)};
}

// A URL's text as the web reads it: without the leading and trailing
// controls and spaces, and without any tab or newline.
std::string clean_input(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string s;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  return s;
}

// Where the scheme's ":" is; npos when the text does not start with a scheme.
std::size_t scheme_end(std::string_view s) {
  // The scheme must start with a letter and hold only letters, digits, '+', '-' and '.'. So ":x",
  // "1a:x" and "a b:x" have no scheme.
  auto colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(s[0])) return std::string_view::npos;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_alpha(s[i]) && !is_digit(s[i]) && s[i] != '+' && s[i] != '-' && s[i] != '.')
      return std::string_view::npos;
  return colon;
}

}  // namespace

// Credentials are written when either one is non-empty, and ":password" only when the password is
// non-empty. A default port is already empty, so it is not written. A non-special URL gives just
// "scheme:".
std::string ParsedUrl::href_before_path() const {
  std::string out = scheme + ":";
  if (special) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (!port.empty()) out += ":" + port;
  }
  return out;
}

std::string ParsedUrl::href() const {
  std::string out = href_before_path() + path;
  // The query and fragment are optionals: an empty query still writes "?", while an absent one
  // writes nothing.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string ParsedUrl::port_or_default() const {
  return port.empty() ? std::string(default_port(scheme)) : port;
}

void ParsedUrl::set_credentials(std::string_view user, std::string_view pass) {
  // For example, "a b@c" becomes "a%20b%40c".
  auto encode = [](std::string_view s) {
    std::string out;
    for (char ch : s) {
      if (is_alpha(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
        out += ch;
      } else {
        append_escaped(out, "%", static_cast<unsigned char>(ch));
      }
    }
    return out;
  };
  username = encode(user);
  password = encode(pass);
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char ch) { return is_control(static_cast<unsigned char>(ch)); });
}

std::string control_character_refusal(std::string_view what, std::string_view url) {
  std::string out(what);
  out += ' ';
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (is_control(c)) {
      append_escaped(out, "\\u00", c);
    } else {
      out += ch;
    }
  }
  return out + ": the url holds a control character";
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  const std::string s = clean_input(text);
  ParsedUrl url;
  const auto colon = scheme_end(s);
  if (colon == std::string::npos) return std::nullopt;
  url.scheme = to_lower(std::string_view(s).substr(0, colon));
  url.special = is_special(url.scheme);
  std::string_view rest = std::string_view(s).substr(colon + 1);

  // The fragment is cut off before the query, so a '?' inside the fragment stays in the fragment.
  auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  auto question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query =
        percent_encode(rest.substr(question + 1), url.special ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, question);
  }

  if (!url.special) {
    // Opaque paths (mailto:, tel: ...); their hosts are never matched here.
    url.path = percent_encode(rest, EncodeSet::fragment);
    return url;
  }

  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  auto auth_end = rest.find_first_of("/\\");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view path = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);

  // The last '@' ends the user part, so an '@' inside the password stays in it and is encoded. The
  // first ':' of the user part separates the user from the password.
  auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    auto userinfo = authority.substr(0, at);
    auto split = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, split), EncodeSet::userinfo);
    if (split != std::string_view::npos)
      url.password = percent_encode(userinfo.substr(split + 1), EncodeSet::userinfo);
    authority.remove_prefix(at + 1);
  }
  auto split = split_host_port(authority, authority.find(':'));
  if (!split) return std::nullopt;
  auto host = parse_host(split->first);
  auto port = parse_port(split->second, url.scheme);
  if (!host || !port) return std::nullopt;
  url.host = *host;
  url.port = *port;
  // A special URL's path always starts with '/', even when the text gave none.
  url.path = normalise_path(path);
  return url;
}

std::optional<ParsedUrl> parse_url(std::string_view text, const ParsedUrl& base) {
  const std::string s = clean_input(text);
  std::string_view rest = s;
  if (const auto colon = scheme_end(s); colon != std::string::npos) {
    // "https:x" against an https base is relative; any other scheme starts afresh.
    if (!base.special || to_lower(rest.substr(0, colon)) != base.scheme) return parse_url(s);
    rest.remove_prefix(colon + 1);
  }
  // Relative text resolves only against a special base; against any other base it fails.
  if (!base.special) return std::nullopt;
  auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  // Each form below is rebuilt as an absolute text from the base's canonical
  // parts and read by the one parser, so no second reading of a URL exists.
  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]))
    return parse_url(base.scheme + ":" + std::string(rest));
  std::string absolute = base.href_before_path();
  // A path-absolute reference keeps the base's scheme and authority and takes the new path.
  if (!rest.empty() && is_slash(rest[0])) {
    absolute += rest;
  } else if (rest.empty() || rest[0] == '?' || rest[0] == '#') {
    absolute += base.path;
    if (rest.empty() || rest[0] == '#') absolute += base.query ? "?" + *base.query : "";
    absolute += rest;
  } else {
    // Otherwise the text replaces the last segment of the base path: "c" against /a/b gives /a/c.
    // Any dot segments are then resolved by normalise_path.
    absolute += base.path.substr(0, base.path.rfind('/') + 1);
    absolute += rest;
  }
  return parse_url(absolute);
}

// Where the separator `c` of a pattern's parts is: the plain character, or
// the same escaped, which the standard's parser takes for the separator too
// (at `at` the separator itself, `skip` its length). A "?" right after "*" is
// the wildcard's modifier, not a separator.
struct Separator {
  // An `at` of npos means that no separator was found.
  std::size_t at = std::string_view::npos;
  std::size_t skip = 0;
};
Separator find_separator(std::string_view s, char c) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      if (i + 1 < s.size() && s[i + 1] == c) return {i, 2};
      ++i;
      continue;
    }
    if (s[i] == c && !(c == '?' && i > 0 && s[i - 1] == '*')) return {i, 1};
  }
  return {};
}

std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  UrlPattern p;
  // A colon that starts a name (":foobar") is a named group, not the end of
  // the scheme: "data:foobar" has no scheme and is refused.
  const Separator colon = find_separator(pattern, ':');
  // A pattern with no scheme colon, or one that starts with the colon, is refused.
  if (colon.at == std::string_view::npos || colon.at == 0) return std::nullopt;
  // Only an unescaped colon can start a named group, so an escaped colon always ends the scheme.
  if (colon.skip == 1 && colon.at + 1 < pattern.size()) {
    const char next = pattern[colon.at + 1];
    if (is_alpha(next) || next == '_' || next == '$') return std::nullopt;
  }
  p.protocol_ = to_lower(pattern.substr(0, colon.at));
  // '*' is allowed, so a protocol can be a glob such as "http*".
  for (char c : p.protocol_)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.' && c != '*') return std::nullopt;
  std::string_view rest = pattern.substr(colon.at + colon.skip);

  bool has_hash = false, has_search = false;
  if (auto h = find_separator(rest, '#'); h.at != std::string_view::npos) {
    p.hash_ = rest.substr(h.at + h.skip);
    has_hash = true;
    rest = rest.substr(0, h.at);
  }
  if (auto q = find_separator(rest, '?'); q.at != std::string_view::npos) {
    p.search_ = rest.substr(q.at + q.skip);
    has_search = true;
    rest = rest.substr(0, q.at);
  }
  if (!has_search) p.search_ = has_hash ? "" : "*";
  if (!has_hash) p.hash_ = "*";

  // Without "//" after the colon there is no authority, and the user, password, host and port must
  // then all be empty.
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto auth_end = find_unescaped(rest, "/");
    std::string_view authority = rest.substr(0, auth_end);
    std::string_view path = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);
    // The standard reads an escaped "@", ":" or "/" there as a separator as
    // well; no escape has a use in a scope's authority.
    if (authority.find('\\') != std::string_view::npos) return std::nullopt;
    // Without an '@', any user and any password match.
    p.username_ = p.password_ = "*";
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      auto userinfo = authority.substr(0, at);
      auto split = userinfo.find(':');
      p.username_ = userinfo.substr(0, split);
      p.password_ = split == std::string_view::npos ? std::string_view() : userinfo.substr(split + 1);
      authority.remove_prefix(at + 1);
    }
    auto split = split_host_port(authority, find_unescaped(authority, ":"));
    if (!split) return std::nullopt;
    auto [host, port] = *split;
    // An empty host is refused.
    if (host.empty()) return std::nullopt;
    p.hostname_ = to_lower(host);
    if (port.find_first_not_of("0123456789*") != std::string_view::npos) return std::nullopt;
    // A default port is stored empty, as ParsedUrl stores it. A port without '*' is canonicalised
    // through parse_port, so "0443" for https is also empty. A wildcard port such as "8*" is kept
    // as written.
    p.port_ = port == default_port(p.protocol_) ? std::string() : std::string(port);
    if (port.find('*') == std::string_view::npos && !port.empty()) {
      auto canonical = parse_port(port, p.protocol_);
      if (!canonical) return std::nullopt;
      p.port_ = *canonical;
    }
    // No path means any path. Otherwise the path is encoded like a URL path but keeps the listed
    // characters, so that escapes survive and plain_component still sees braces and '?'.
    p.pathname_ = path.empty() ? "*" : percent_encode(path, EncodeSet::path, "\\^`{}?");
  } else {
    p.username_ = p.password_ = p.hostname_ = p.port_ = "";
    p.pathname_ = rest;
  }
  // The protocol and port need no check here, since they were already limited to plain characters.
  for (const auto* c : {&p.username_, &p.password_, &p.hostname_, &p.pathname_, &p.search_, &p.hash_})
    if (!plain_component(*c)) return std::nullopt;
  return p;
}

// All eight components must match. An absent query or fragment is matched as empty text, so a
// pattern's "" accepts both an absent and an empty part.
bool UrlPattern::matches(const ParsedUrl& url) const {
  return component_match(protocol_, url.scheme) && component_match(username_, url.username) &&
         component_match(password_, url.password) && component_match(hostname_, url.host) &&
         component_match(port_, url.port) && component_match(pathname_, url.path) &&
         component_match(search_, url.query.value_or("")) &&
         component_match(hash_, url.fragment.value_or(""));
}

}  // namespace shell
