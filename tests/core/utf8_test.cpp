#include <gtest/gtest.h>

#include "shell/utf8.hpp"

namespace shell::utf8 {
namespace {

TEST(Utf8, Validation) {
  EXPECT_TRUE(valid(""));
  EXPECT_TRUE(valid("plain"));
  EXPECT_TRUE(valid("K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
  for (const char* bad :
       {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\x80", "\xFF"})
    EXPECT_FALSE(valid(bad)) << testing::PrintToString(bad);
  // Inside and at the ends of long ASCII runs, which are checked a word at
  // a time.
  for (std::size_t at = 0; at <= 17; ++at) {
    std::string text(17, 'a');
    EXPECT_TRUE(valid(text.substr(0, at) + "\xC3\xB6" + text.substr(at))) << at;
    EXPECT_FALSE(valid(text.substr(0, at) + "\xC3" + text.substr(at))) << at;
    EXPECT_FALSE(valid(text.substr(0, at) + "\x80" + text.substr(at))) << at;
  }
}

// One U+FFFD for each maximal subpart: a truncated sequence is one, a byte
// that no sequence can continue from is one by itself.
TEST(Utf8, LossyReplacesEachMaximalSubpart) {
  const std::string r(kReplacement);
  const struct {
    const char* in;
    std::string want;
  } cases[] = {
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xF0\x9F\x98"
       "A",
       r + "A"},
      {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80" + r},
      {"\xE0\x80\x80", r + r + r},          // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xC0\xAF", r + r},
      {"a\xFF"
       "b\xC3",
       "a" + r + "b" + r},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy(c.in), c.want) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace shell::utf8
