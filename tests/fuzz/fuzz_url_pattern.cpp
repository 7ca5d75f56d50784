// URL parsing, URL patterns and the scope rules built on them. Input: a
// pattern, a NUL, then a URL (also taken as a path for the path rules). The
// HTTP client fetches the canonical form through libsoup, so GLib's reading
// of it must name the same host and port that the scope admitted.
#include <libsoup/soup.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "core/path_rules.hpp"
#include "core/scopes.hpp"
#include "core/url_pattern.hpp"
#include "shell/acl.hpp"

namespace {

using shell::Json;

bool same(const shell::ParsedUrl& a, const shell::ParsedUrl& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment &&
         a.special == b.special;
}

shell::CallScope scope_of(std::string_view key, std::string_view allow,
                          std::optional<std::string_view> deny = std::nullopt) {
  shell::CallScope s;
  s.allow.push_back(Json{{std::string(key), std::string(allow)}});
  if (deny) s.deny.push_back(Json{{std::string(key), std::string(*deny)}});
  return s;
}

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};

void check_fetched_as_admitted(const shell::ParsedUrl& url, const std::string& href) {
  if (url.scheme != "http" && url.scheme != "https") return;
  std::unique_ptr<GUri, UriDeleter> uri(
      g_uri_parse(href.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
  if (!uri) return;  // the client refuses what GLib cannot read
  std::string host = g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  check(host == url.host, "libsoup connects to the host the scope saw");
  const int port = g_uri_get_port(uri.get());
  const int default_port = url.scheme == "https" ? 443 : 80;
  if (url.port.empty()) {
    check(port == -1 || port == default_port, "libsoup uses the default port");
  } else {
    check(port == std::stoi(url.port), "libsoup uses the port the scope saw");
  }
}

// What every parse gives: a printable canonical form that reads back the
// same, and that GLib reads with the same host and port.
void check_canonical(const shell::ParsedUrl& url) {
  const std::string href = url.href();
  for (const char c : href) check(c > 0x20 && c < 0x7F, "href is printable ASCII");
  const auto again = shell::parse_url(href);
  check(again && same(url, *again), "href parses back to the same URL");
  check(again->href() == href, "href is stable");
  check_fetched_as_admitted(url, href);
  if (url.special) check(url.path.starts_with("/") && !url.host.empty(), "special URL has host and path");
}

// Credentials set as plain text come out of GLib as the same bytes.
void check_credentials(shell::ParsedUrl url, std::string_view user, std::string_view pass) {
  url.set_credentials(user, pass);
  std::unique_ptr<GUri, UriDeleter> uri(
      g_uri_parse(url.href().c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
  if (!uri) return;  // GLib refuses what does not decode to UTF-8
  const char* got_user = g_uri_get_user(uri.get());
  const char* got_pass = g_uri_get_password(uri.get());
  check(std::string_view(got_user ? got_user : "") == user, "GLib reads the user that was set");
  check(std::string_view(got_pass ? got_pass : "") == pass, "GLib reads the password that was set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = in.find('\0');
  const std::string_view pattern_text = in.substr(0, nul);
  const std::string_view url_text = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);

  const auto pattern = shell::UrlPattern::parse(pattern_text);
  const auto url = shell::parse_url(url_text);
  // References read against a base, as a redirect's Location is.
  static const auto base = shell::parse_url("https://u:p@h:8443/a/b?q#f");
  if (const auto resolved = shell::parse_url(url_text, *base)) check_canonical(*resolved);
  if (url) {
    check_canonical(*url);
    const auto again = shell::parse_url(url->href());
    if (url->special && url_text.find('\0') == std::string_view::npos)
      check_credentials(*url, url_text, pattern_text);

    // The maker's site: https, that host, the default port; anything below it.
    static const auto site = shell::UrlPattern::parse("https://www.harrowdyne.com/*");
    const bool on_site = url->scheme == "https" && url->host == "www.harrowdyne.com" && url->port.empty();
    check(site->matches(*url) == on_site, "maker's site scope");

    if (pattern) {
      const bool m = pattern->matches(*url);
      check(m == pattern->matches(*again), "matching the canonical form gives the same answer");
      check(shell::url_pattern_scope_allows(scope_of("url", pattern_text), *url) == m, "allow scope");
      check(!shell::url_pattern_scope_allows(scope_of("url", "*://*", pattern_text), *url) ||
                (!m && shell::UrlPattern::parse("*://*")->matches(*url)),
            "a denied entry wins");
    } else {
      check(!shell::url_pattern_scope_allows(scope_of("url", pattern_text), *url),
            "an unsupported pattern admits nothing");
      check(!shell::url_pattern_scope_allows(scope_of("url", "*://*", pattern_text), *url),
            "an unsupported denied pattern refuses everything");
    }
  }

  // Glob scopes over the same texts.
  const bool g = shell::glob_match(pattern_text, url_text);
  check(shell::glob_scope_allows(scope_of("url", pattern_text), "url", url_text) == g, "glob allow scope");
  check(!shell::glob_scope_allows(scope_of("path", pattern_text), "url", url_text), "other key ignored");
  check(!shell::glob_scope_allows(scope_of("url", "*", pattern_text), "url", url_text) || !g,
        "denied glob wins");

  // Path rules: the result is absolute, without empty, "." or ".." segments,
  // and agrees with the lexical normal form.
  if (shell::path_rules::is_absolute(url_text)) {
    const std::string norm = shell::path_rules::normalize(url_text);
    check(norm.starts_with("/"), "normalised path is absolute");
    check(norm == "/" || !norm.ends_with("/"), "no trailing slash");
    check(norm.find("//") == std::string::npos, "no empty segments");
    check(shell::path_rules::normalize(norm) == norm, "normalising twice changes nothing");
    std::string lexical = std::filesystem::path(url_text).lexically_normal().string();
    while (lexical.size() > 1 && lexical.back() == '/') lexical.pop_back();
    check(norm == lexical, "lexical normal form");
  }
  return 0;
}
