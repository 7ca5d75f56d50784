/*
 * Parses and prints semantic version strings of the form major.minor.patch, with an optional
 * -pre-release and +build part. Every error throws std::invalid_argument, and the message quotes
 * the whole text. parse cuts off the build part first, so a '-' inside it is never taken for the
 * start of a pre-release.
 */
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "shell/config.hpp"

namespace shell {
namespace {

[[noreturn]] void invalid(const std::string& text, const char* why) {
  throw std::invalid_argument("invalid version \"" + text + "\": " + why);
}

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Leading zeros are refused except in "0" itself. from_chars reports a value beyond unsigned's
// range, which is refused as too large.
unsigned parse_number(const std::string& text, std::string_view part) {
  if (!is_digits(part)) invalid(text, "expected major.minor.patch numbers");
  if (part.size() > 1 && part.front() == '0') invalid(text, "leading zero in a number");
  unsigned value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) invalid(text, "number too large");
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones of a pre-release
// part carry no leading zero.
void check_identifiers(const std::string& text, std::string_view part, bool pre) {
  // "1.0.0-alpha..1" fails on the empty identifier between the dots. Build identifiers may keep
  // leading zeros, as in "+001".
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = part.find('.', start);
    std::string_view id = part.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) invalid(text, "empty identifier");
    for (char c : id) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) invalid(text, "invalid character in an identifier");
    }
    if (pre && is_digits(id) && id.size() > 1 && id.front() == '0') {
      invalid(text, "leading zero in a numeric identifier");
    }
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

}  // namespace

Version Version::parse(const std::string& text) {
  std::string_view rest = text;
  Version v;
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    check_identifiers(text, v.build, false);
    rest = rest.substr(0, plus);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    check_identifiers(text, v.pre, true);
    rest = rest.substr(0, dash);
  }
  const std::size_t d1 = rest.find('.');
  const std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos) invalid(text, "expected major.minor.patch numbers");
  v.major = parse_number(text, rest.substr(0, d1));
  v.minor = parse_number(text, rest.substr(d1 + 1, d2 - d1 - 1));
  v.patch = parse_number(text, rest.substr(d2 + 1));
  return v;
}

// An empty pre or build part is omitted, so "1.2.3" prints back unchanged.
std::string Version::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

}  // namespace shell
