/*
 * Checks two parsers of system text: locale_tag turns a POSIX locale name into a language tag, or
 * none for C, POSIX and malformed names, and os_release_version takes VERSION_ID from os-release
 * text.
 */
#include <gtest/gtest.h>

#include "../../shell/src/core/os_info.hpp"

namespace shell {
namespace {

TEST(LocaleTag, FromPosixLocaleNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "en-US"},         {"de_DE@euro", "de-DE"},
      {"sr_RS@latin", "sr-Latn-RS"},    {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"uz_UZ@cyrillic", "uz-Cyrl-UZ"}, {"sr@latin", "sr-Latn"},
      {"ca_ES@valencia", "ca-ES"},      {"fr", "fr"},
      {"ja_JP.eucJP", "ja-JP"},
  };
  // The codeset is dropped, @latin and @cyrillic become script subtags placed before the region,
  // and other modifiers such as @euro are dropped.
  for (const auto& [name, want] : cases) EXPECT_EQ(locale_tag(name), want) << name;
}

TEST(LocaleTag, NoneForPosixLocaleOrOtherText) {
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "weird value", "en_US/x", "_US", "en_", "@latin"})
    EXPECT_EQ(locale_tag(name), std::nullopt) << name;
}

TEST(OsRelease, VersionId) {
  EXPECT_EQ(os_release_version("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n"), "12");
  // Single or double quotes are removed and CRLF endings are accepted; an empty value counts as
  // none.
  EXPECT_EQ(os_release_version("NAME=Fedora\r\nVERSION_ID=40\r\n"), "40");
  EXPECT_EQ(os_release_version("VERSION_ID='24.04'"), "24.04");
  EXPECT_EQ(os_release_version("NAME=Arch Linux\nBUILD_ID=rolling\n"), std::nullopt);
  EXPECT_EQ(os_release_version("VERSION_ID=\"\"\n"), std::nullopt);
  EXPECT_EQ(os_release_version(""), std::nullopt);
}

}  // namespace
}  // namespace shell
