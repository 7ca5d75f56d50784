/*
 * Checks two parsers. locale_tag reads locale variables through a lookup callback and turns a
 * POSIX locale name into a hyphenated tag, dropping any codeset and modifier. os_release_version
 * pulls VERSION_ID out of os-release text, with or without quotes. Both answer nullopt when
 * nothing usable is found.
 */
#include <gtest/gtest.h>

#include <map>

#include "../../shell/src/core/os_info.hpp"

namespace shell {
namespace {

// The map is taken by value, so the c_str pointers handed back stay valid for the whole locale_tag
// call; a missing key answers nullptr, as an unset variable would.
std::optional<std::string> tag(std::map<std::string, std::string> env) {
  return locale_tag([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(LocaleTag, PosixVariablesInPrecedence) {
  EXPECT_EQ(tag({{"LANG", "en_US.UTF-8"}}), "en-US");
  EXPECT_EQ(tag({{"LANG", "de_DE@euro"}}), "de-DE");
  EXPECT_EQ(tag({{"LANG", "sr_RS.UTF-8@latin"}}), "sr-RS");
  EXPECT_EQ(tag({{"LANG", "fr"}}), "fr");
  EXPECT_EQ(tag({{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "nl_NL.UTF-8"}}), "nl-NL");
  // LC_ALL outranks LC_MESSAGES, which outranks LANG.
  EXPECT_EQ(tag({{"LANG", "en_US"}, {"LC_MESSAGES", "nl_NL"}, {"LC_ALL", "ja_JP.eucJP"}}), "ja-JP");
  // An empty LC_ALL is passed over, so LANG still decides.
  EXPECT_EQ(tag({{"LANG", "en_US"}, {"LC_ALL", ""}}), "en-US");
}

TEST(LocaleTag, NoneForUnsetOrPosixLocale) {
  EXPECT_EQ(tag({}), std::nullopt);
  EXPECT_EQ(tag({{"LANG", ""}}), std::nullopt);
  for (const char* c : {"C", "POSIX", "C.UTF-8", "weird value", "en_US/x"})
    EXPECT_EQ(tag({{"LANG", c}}), std::nullopt) << c;
  // LC_ALL=C overrides a LANG below it.
  EXPECT_EQ(tag({{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}), std::nullopt);
}

TEST(OsRelease, VersionId) {
  EXPECT_EQ(os_release_version("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(os_release_version("NAME=Fedora\r\nVERSION_ID=40\r\n"), "40");
  EXPECT_EQ(os_release_version("VERSION_ID='24.04'"), "24.04");
  EXPECT_EQ(os_release_version("NAME=Arch Linux\nBUILD_ID=rolling\n"), std::nullopt);
  EXPECT_EQ(os_release_version("VERSION_ID=\"\"\n"), std::nullopt);
  EXPECT_EQ(os_release_version(""), std::nullopt);
}

}  // namespace
}  // namespace shell
