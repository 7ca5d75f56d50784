/*
 * Checks the URL handling behind the shell's access decisions. is_app_document accepts only the
 * application's own origin, and parse_url turns text into a canonical URL whose href and host are
 * compared. url_pattern_scope_allows and glob_scope_allows decide whether a CallScope's allow and
 * deny entries admit a URL or a path. URL patterns are matched against parsed, canonical URLs, so
 * backslashes, embedded credentials, percent-encoded dots and numeric hosts are judged after
 * parsing. Deny entries win, and a pattern that does not parse admits nothing.
 */
#include <gtest/gtest.h>

#include "../../shell/src/core/app_origin.hpp"
#include "../../shell/src/core/path_rules.hpp"
#include "../../shell/src/core/scopes.hpp"
#include "../../shell/src/core/url_pattern.hpp"

namespace shell {
namespace {

// What the window may show, whose calls are served as local and which
// documents the extension gives the channel: the application's origin
// exactly, in the canonical form WebKit gives.
TEST(AppDocument, IsTheApplicationsOriginOnly) {
  for (const char* own : {"app://localhost/", "app://localhost/index.html", "app://localhost/a/b?c#d"})
    EXPECT_TRUE(is_app_document(own)) << own;
  for (const char* other : {"", "app://localhost", "app://localhost.example/", "app://localhostx/",
                            "app://localhost:8080/", "app://user@localhost/", "http://localhost/",
                            "about:blank", "blob:app://localhost/x", "data:text/html,app://localhost/"})
    EXPECT_FALSE(is_app_document(other)) << other;
}

TEST(ParseUrl, CanonicalForm) {
  struct Case {
    const char* in;
    const char* href;
    const char* host;
  } cases[] = {
      {"https://www.harrowdyne.com", "https://www.harrowdyne.com/", "www.harrowdyne.com"},
      {"HTTPS://WWW.Harrowdyne.COM:443/a/./b/../c?q=1#f", "https://www.harrowdyne.com/a/c?q=1#f",
       "www.harrowdyne.com"},
      {"http://h:80/", "http://h/", "h"},
      {"https://h:08443/", "https://h:8443/", "h"},
      {"  https://h/x y\n", "https://h/x%20y", "h"},
      {"https:\\\\evil.example\\x", "https://evil.example/x", "evil.example"},
      {"https:evil.example/x", "https://evil.example/x", "evil.example"},
      {"https://u:p@h/", "https://u:p@h/", "h"},
      {"https://a@b@h/", "https://a%40b@h/", "h"},
      {"https://www.harrowdyne.com%2eevil.example/", "https://www.harrowdyne.com.evil.example/",
       "www.harrowdyne.com.evil.example"},
      {"https://0x7f.1/", "https://127.0.0.1/", "127.0.0.1"},
      {"https://2130706433/", "https://127.0.0.1/", "127.0.0.1"},
      {"https://[::1]:8443/", "https://[::1]:8443/", "[::1]"},
      {"https://h/%2e%2E/a/..", "https://h/", "h"},
      {"https://h/?", "https://h/?", "h"},
      {"mailto:someone@example.com", "mailto:someone@example.com", ""},
  };
  // Scheme and host are lower-cased, default ports are dropped and leading zeros removed from a
  // port. Dot segments are resolved, outer space is trimmed and inner space encoded. Backslashes
  // count as slashes. Hex or single-number hosts become dotted IPv4, so 2130706433 gives
  // 127.0.0.1. Only the last '@' ends the credentials, and an earlier one is encoded as %40. A
  // percent-encoded dot in the host is decoded, which makes the host a subdomain of evil.example.
  // A URL without an authority, such as mailto, has an empty host.
  for (const auto& c : cases) {
    auto url = parse_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->href(), c.href) << c.in;
    EXPECT_EQ(url->host, c.host) << c.in;
  }
}

TEST(ParseUrl, RefusesWhatIsNotAnAbsoluteUrl) {
  // Refused: no scheme, a scheme starting with a digit, no host, a port above 65535 or not
  // numeric, a space or NUL in the host, a non-ASCII host, an unclosed IPv6 bracket, and an IPv4
  // part above 255.
  for (const char* in : {"", "/relative", "//h/x", "1http://h/", "https://", "https://h:65536/",
                         "https://h:8x/", "https://h o/", "https://h%00/", "https://b\u00FCcher.example/",
                         "https://[::1/", "https://1.2.3.256/"})
    EXPECT_FALSE(parse_url(in)) << in;
}

// A redirect's Location read against the request's URL, by the web's rules.
TEST(ParseUrl, ReferencesAgainstABase) {
  // The base has credentials, a port, a query and a fragment, so each case shows which of them a
  // reference keeps.
  const auto base = parse_url("https://u:p@h:8443/a/b?q#f");
  ASSERT_TRUE(base);
  struct Case {
    const char* in;
    const char* href;  // nullptr: refused
  } cases[] = {
      {"c", "https://u:p@h:8443/a/c"},
      {"../c", "https://u:p@h:8443/c"},
      {"/c", "https://u:p@h:8443/c"},
      {"\\c", "https://u:p@h:8443/c"},
      {" /c\t", "https://u:p@h:8443/c"},
      {"?x", "https://u:p@h:8443/a/b?x"},
      {"#g", "https://u:p@h:8443/a/b?q#g"},
      {"", "https://u:p@h:8443/a/b?q"},
      {"https:c", "https://u:p@h:8443/a/c"},
      {"//evil.example/x", "https://evil.example/x"},
      {"\\\\evil.example\\x", "https://evil.example/x"},
      {"/\\evil.example", "https://evil.example/"},
      {"https://localhost\\@127.0.0.1:9999/", "https://localhost/@127.0.0.1:9999/"},
      {"http:evil.example", "http://evil.example/"},
      {"mailto:x@y", "mailto:x@y"},
      {"//", nullptr},
      {"https://h:99999/", nullptr},
  };
  for (const auto& c : cases) {
    // A relative reference replaces the last path segment and keeps the base's credentials and
    // port. A query-only reference keeps the path, and a fragment-only one also keeps the query,
    // while an empty reference drops just the fragment. A '//' or backslash authority replaces
    // host, credentials and port. 'https:c' shares the base's scheme and is read as relative,
    // while 'http:' starts an absolute URL. The backslash after localhost ends the host, so the
    // '@' falls into the path.
    auto url = parse_url(c.in, *base);
    if (!c.href) {
      EXPECT_FALSE(url) << c.in;
      continue;
    }
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->href(), c.href) << c.in;
  }
  // A base without a hierarchical path, such as mailto, cannot resolve a relative reference.
  EXPECT_FALSE(parse_url("x", *parse_url("mailto:a@b")));
}

TEST(ParseUrl, CredentialsAndControlCharacters) {
  auto url = parse_url("https://old@h/");
  // set_credentials percent-encodes '@', ':', '/', '%' and space, so none of them can be read as a
  // delimiter.
  url->set_credentials("a@b:c/%", "p w");
  EXPECT_EQ(url->href(), "https://a%40b%3Ac%2F%25:p%20w@h/");
  // With no port written, port_or_default gives the scheme's default.
  EXPECT_EQ(url->port_or_default(), "443");
  EXPECT_EQ(parse_url("http://h:8080/")->port_or_default(), "8080");

  // A space and non-ASCII bytes are not control characters; NUL, tab and DEL are.
  for (const char* clean : {"https://h/", "https://h/ x", "https://h/\xC3\xBC"})
    EXPECT_FALSE(has_control_character(clean)) << clean;
  for (const std::string& dirty :
       {std::string("https://h/\0x", 12), std::string("https://h/\t"), std::string("\x7F")})
    EXPECT_TRUE(has_control_character(dirty)) << dirty;
  EXPECT_EQ(control_character_refusal("invalid url", std::string("a\0b\n", 4)),
            "invalid url a\\u0000b\\u000A: the url holds a control character");
}

// One allow entry holding the pattern; a URL that does not parse is never in scope.
bool in_scope(std::string_view pattern, std::string_view url) {
  CallScope scope;
  scope.allow.push_back({{"url", pattern}});
  auto parsed = parse_url(url);
  return parsed && url_pattern_scope_allows(scope, *parsed);
}

TEST(UrlPatternScope, MakersSite) {
  const char* site = "https://www.harrowdyne.com/*";
  // Accepted: any path, no path, an upper-case host, the explicit default port, credentials and
  // dot segments, all judged after canonical parsing.
  for (const char* ok :
       {"https://www.harrowdyne.com/api/ToolVersion?t=Kestrova", "https://www.harrowdyne.com",
        "https://WWW.HARROWDYNE.COM/tools/Kestrova#download", "https://www.harrowdyne.com:443/x",
        "https://user:pw@www.harrowdyne.com/", "https://www.harrowdyne.com/a/../b"})
    EXPECT_TRUE(in_scope(site, ok)) << ok;
  // Refused: another scheme or port, a host that only begins or ends like the allowed one, the
  // host's text appearing in credentials, path, query or fragment, backslash and percent-dot
  // tricks, and text that is not a URL.
  for (const char* bad :
       {"http://www.harrowdyne.com/", "https://www.harrowdyne.com:8443/",
        "https://www.harrowdyne.com.evil.example/", "https://evilwww.harrowdyne.com/",
        "https://harrowdyne.com/", "https://www.harrowdyne.com@evil.example/",
        "https://evil.example/www.harrowdyne.com/", "https://evil.example/?https://www.harrowdyne.com/",
        "https://evil.example#https://www.harrowdyne.com/", "https:\\\\evil.example\\www.harrowdyne.com",
        "https://www.harrowdyne.com%2eevil.example/", "wss://www.harrowdyne.com/",
        "mailto:x@www.harrowdyne.com", "not a url"})
    EXPECT_FALSE(in_scope(site, bad)) << bad;
}

TEST(UrlPatternScope, PortsPathsAndParts) {
  EXPECT_TRUE(in_scope("https://127.0.0.1:8443/*", "https://127.0.0.1:8443/x"));
  EXPECT_FALSE(in_scope("https://127.0.0.1:8443/*", "https://127.0.0.1/x"));
  // A port wildcard matches any port. An explicit 443 matches a URL with no port, because both are
  // the default.
  EXPECT_TRUE(in_scope("https://h:*/*", "https://h:1/x"));
  EXPECT_TRUE(in_scope("https://h:443/*", "https://h/x"));
  // '*.' needs at least one label before the domain, so the bare domain fails.
  EXPECT_TRUE(in_scope("https://*.example.com/*", "https://a.b.example.com/"));
  EXPECT_FALSE(in_scope("https://*.example.com/*", "https://example.com/"));
  EXPECT_TRUE(in_scope("https://h/api/*", "https://h/api/v/1"));
  EXPECT_FALSE(in_scope("https://h/api/*", "https://h/apix"));
  EXPECT_FALSE(in_scope("https://h/api/*", "https://h/other/../apix/"));
  // Path matching is case-sensitive.
  EXPECT_FALSE(in_scope("https://h/Api/*", "https://h/api/x"));
  // A pattern without a query or fragment accepts any; once given, they must match.
  EXPECT_TRUE(in_scope("https://h/a", "https://h/a?q#f"));
  EXPECT_TRUE(in_scope("https://h/a?q=1", "https://h/a?q=1#f"));
  EXPECT_FALSE(in_scope("https://h/a?q=1", "https://h/a?q=2"));
  // A fragment in the pattern leaves its unstated query empty, so '?q' fails.
  EXPECT_FALSE(in_scope("https://h/a#top", "https://h/a?q#top"));
  // The backslash makes the asterisk literal instead of a wildcard.
  EXPECT_TRUE(in_scope("https://h/a\\*b", "https://h/a*b"));
  EXPECT_FALSE(in_scope("https://h/a\\*b", "https://h/axb"));
  // Credentials named in a pattern must be present in the URL.
  EXPECT_TRUE(in_scope("https://u:p@h/*", "https://u:p@h/"));
  EXPECT_FALSE(in_scope("https://u:p@h/*", "https://h/"));
}

// String-form cases of the URL Pattern standard's conformance data that this
// matcher supports: the pattern is refused (nullptr) or matches the URL as the
// standard says.
TEST(UrlPatternScope, StandardStringCases) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  const Case cases[] = {
      {"https://example.com?foo", "https://example.com/?foo", true},
      {"https://example.com#foo", "https://example.com/#foo", true},
      {"https://example.com:8080?foo", "https://example.com:8080/?foo", true},
      {"https://example.com:8080#foo", "https://example.com:8080/#foo", true},
      {"https://example.com/?foo", "https://example.com/?foo", true},
      {"https://example.com/#foo", "https://example.com/#foo", true},
      {"https://example.com/", "https://example.com:8080/", false},
      // An escaped separator separates all the same.
      {"https://example.com/*\\?foo", "https://example.com/?foo", true},
      {"https://example.com/*\\?foo", "https://example.com/x%3Ffoo", false},
      {"data\\:foobar", "data:foobar", true},
      {"foo://bar", "foo://bad_url_browser_interop", false},
  };
  // Each case holds only when the result equals the standard's expectation.
  for (const Case& c : cases) EXPECT_EQ(in_scope(c.pattern, c.url), c.match) << c.pattern << " " << c.url;
  // Refused: relative patterns, a host with no scheme, 'data:foobar' with its colon unescaped,
  // braces or parentheses around the scheme, nested braces, and a non-ASCII scheme.
  for (const char* error : {"/foo", "example.com/foo", "data:foobar", "{https://}example.com/foo",
                            "(https://)example.com/foo", "https://{sub{.}}example.com/foo", "(café)://foo"})
    EXPECT_FALSE(UrlPattern::parse(error)) << error;
  // Escapes in the authority would be separators there too; none is needed.
  for (const char* escaped : {"https://h\\:8080/*", "https://u\\@h/*", "https://h\\/x"})
    EXPECT_FALSE(UrlPattern::parse(escaped)) << escaped;
}

TEST(UrlPatternScope, DeniedEntriesWinAndUnknownSyntaxIsSafe) {
  CallScope scope;
  scope.allow.push_back({{"url", "https://h/*"}});
  scope.deny.push_back({{"url", "https://h/private/*"}});
  EXPECT_TRUE(url_pattern_scope_allows(scope, *parse_url("https://h/public")));
  EXPECT_FALSE(url_pattern_scope_allows(scope, *parse_url("https://h/private/x")));
  // Dot segments are resolved before the deny entries are checked, so this path meets the private
  // rule.
  EXPECT_FALSE(url_pattern_scope_allows(scope, *parse_url("https://h/public/../private/x")));

  // Named groups, regex groups, optional groups, modifiers and text without a colon are not
  // parsed.
  for (const char* unsupported :
       {"https://h/:id", "https://h/(a|b)", "https://{a.}?h/*", "https://h/*+", "nocolon"})
    EXPECT_FALSE(UrlPattern::parse(unsupported)) << unsupported;
  // An allow pattern that does not parse admits nothing.
  EXPECT_FALSE(in_scope("https://h/:id", "https://h/x"));
  CallScope bad_deny = scope;
  bad_deny.deny = {{{"url", "https://h/:id"}}};
  // A deny entry that does not parse also refuses everything, so a broken rule never widens
  // access.
  EXPECT_FALSE(url_pattern_scope_allows(bad_deny, *parse_url("https://h/public")));
  CallScope no_entries;
  // A scope with no entries admits nothing.
  EXPECT_FALSE(url_pattern_scope_allows(no_entries, *parse_url("https://h/")));
}

TEST(GlobScope, OpenerUrlsAndFilePaths) {
  CallScope opener;
  // Glob entries are matched against the raw text stored under the named key, with no URL parsing.
  for (const char* p : {"mailto:*", "tel:*", "http://*", "https://*"}) opener.allow.push_back({{"url", p}});
  for (const char* ok :
       {"https://www.harrowdyne.com/tools/Kestrova#download", "http://x", "mailto:a@b", "tel:+1"})
    EXPECT_TRUE(glob_scope_allows(opener, "url", ok)) << ok;
  // There is no trimming or case folding, so a leading space or an upper-case scheme fails.
  for (const char* bad :
       {"file:///etc/passwd", "ftp://x/", "javascript:alert(1)", " https://x", "HTTPS://x", ""})
    EXPECT_FALSE(glob_scope_allows(opener, "url", bad)) << bad;
  // A key that no entry uses finds nothing to allow.
  EXPECT_FALSE(glob_scope_allows(opener, "path", "https://x"));

  CallScope fs;
  fs.allow.push_back({{"path", "**/*"}});
  EXPECT_TRUE(glob_scope_allows(fs, "path", "/home/user"));
  EXPECT_TRUE(glob_scope_allows(fs, "path", "/"));
  fs.deny.push_back({{"path", "/secret/**"}});
  EXPECT_FALSE(glob_scope_allows(fs, "path", "/secret/x"));
  // The path is normalised before matching, so the glob sees '/secret/x' and the deny rule
  // applies.
  EXPECT_FALSE(glob_scope_allows(fs, "path", path_rules::normalize("/tmp/../secret/./x")));
}

}  // namespace
}  // namespace shell
