/*
 * Table-driven checks of two shell helpers: parse_service_command, which splits
 * "plugin:service|command" names, and glob_match, the pattern matcher.
 */
#include "shell/acl.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the exact lowercase "plugin:" prefix marks a service call. The text up to the first "|" is
// the service, and the text up to any next "|" is the command. With no "|" at all, the command is
// empty.
TEST(ParseServiceCommand, Splits) {
  struct Case {
    const char* name;
    bool service_call;
    const char* service;
    const char* command;
  };
  const Case cases[] = {
      {"plugin:os|locale", true, "os", "locale"},
      {"plugin:window|set_title", true, "window", "set_title"},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:a|", true, "a", ""},
      {"plugin:a", true, "a", ""},
      {"plugin:|x", true, "", "x"},
      {"read_directory", false, "", ""},
      {"Plugin:os|locale", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    auto named = shell::parse_service_command(c.name);
    ASSERT_EQ(named.has_value(), c.service_call) << c.name;
    if (!named) continue;
    EXPECT_EQ(named->service, c.service) << c.name;
    EXPECT_EQ(named->command, c.command) << c.name;
  }
}

// A star matches any run, slashes included, and "?" matches one UTF-8 character, a slash included.
// A backslash escapes the next character, and a lone trailing backslash makes the pattern match
// nothing. The whole text must match.
TEST(GlobMatch, Cases) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"**", "a/b", true},
      {"**/*", "/home/user/dir", true},
      {"**/*", "dir", false},
      {"https://*", "https://example.test/a?b=c", true},
      {"https://*", "http://example.test/", false},
      {"mailto:*", "mailto:someone@example.test", true},
      {"tel:*", "file:///etc/passwd", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a/c", true},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"*?", "\xC3\xA9", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*.js", "a.js.map", false},
      {"*.js", "a.map.js", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"\\\\", "\\", true},
      {"a\\", "a\\", false},  // an unfinished escape matches nothing
      {"a***b", "ab", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << "'" << c.pattern << "' vs '" << c.text << "'";
  }
}

// Many stars over a long run of a's would force a backtracking matcher through a vast number of
// splits. Both calls must still finish, and the first fails only because of the final b.
TEST(GlobMatch, ManyStarsDoNotBacktrackExponentially) {
  const std::string text(4000, 'a');
  EXPECT_FALSE(shell::glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(shell::glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*", text));
}

}  // namespace
