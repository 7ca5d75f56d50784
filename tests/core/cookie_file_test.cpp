/*
 * Checks the cookie store's file format and file access. serialise_cookie_file writes a JSON array
 * of strings, each made by cookie_to_text, and parse_cookie_file reads them back; both take the
 * current time and leave out expired cookies. HTTP date formatting and parsing, which Expires
 * relies on, are tested on their own. read_cookie_file and write_cookie_file are tested on a
 * missing path, which gets created, and on a directory, a FIFO and a device, which are refused and
 * left untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "../../shell/src/core/cookie_file.hpp"

namespace shell {
namespace {

// A fixed clock for every test, so expiry results never depend on the real time.
constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15

// Sets every attribute and expires one hour after kNow. The value holds '=', and the round trip
// shows that only the first '=' separates name from value.
StoredCookie session_cookie() {
  StoredCookie c;
  c.name = "sid";
  c.value = "a1=b2";
  c.domain = ".harrowdyne.com";
  c.path = "/api";
  c.expires = kNow + 3600;
  c.secure = true;
  c.http_only = true;
  c.same_site = "Lax";
  return c;
}

TEST(CookieFile, RoundTrip) {
  StoredCookie host_only;
  host_only.name = "pref";
  host_only.value = "";
  host_only.domain = "www.harrowdyne.com";
  // A host-only cookie: no leading dot in the domain, no path, an empty value, and an expiry 400
  // days ahead.
  host_only.expires = kNow + std::int64_t{86400} * 400;
  std::vector<StoredCookie> cookies{session_cookie(), host_only};
  auto text = serialise_cookie_file(cookies, kNow);
  // Attributes come out in a fixed order: Domain, Path, Expires, Secure, HttpOnly, SameSite. The
  // expiry kNow + 3600 is printed through the HTTP date format.
  EXPECT_EQ(cookie_to_text(session_cookie()),
            "sid=a1=b2; Domain=.harrowdyne.com; Path=/api; Expires=Fri, 15 Jan 2027 09:00:00 GMT; Secure; "
            "HttpOnly; SameSite=Lax");
  // Comparing the whole vector shows that order and every field survive, including the empty
  // value.
  EXPECT_EQ(parse_cookie_file(text, kNow), cookies);
}

TEST(CookieFile, ExpiredCookiesAreDroppedBothWays) {
  auto fresh = session_cookie();
  auto stale = session_cookie();
  stale.name = "old";
  // An expiry equal to kNow counts as expired; a cookie is kept only while its expiry is strictly
  // later than now.
  stale.expires = kNow;
  auto text = serialise_cookie_file({fresh, stale}, kNow);
  EXPECT_EQ(parse_cookie_file(text, kNow), std::vector<StoredCookie>{fresh});
  // Reading at fresh.expires drops fresh too, by the same strict rule.
  EXPECT_TRUE(parse_cookie_file(text, fresh.expires).empty());
  // A file written earlier may hold cookies that have expired since.
  auto both = serialise_cookie_file({fresh, stale}, kNow - 10);
  // Written at kNow - 10, stale still has 10 seconds left and is saved; reading at kNow drops it.
  EXPECT_EQ(parse_cookie_file(both, kNow).size(), 1u);
}

TEST(CookieFile, UnreadableContentGivesAnEmptyStore) {
  // None of these inputs gives a cookie or throws. They include text that is not JSON, JSON that
  // is not an array of strings, an entry missing Expires or Domain, and an unreadable date.
  for (const char* content :
       {"", "   ", "garbage", "{\"a\":1}", "[1, 2]", "[\"not a cookie\"]", "\"x=y\"",
        "[\"a=b; Domain=h; Path=/\"]", "[\"a=b; Path=/; Expires=Fri, 15 Jan 2027 09:20:00 GMT\"]",
        "[\"a=b; Domain=h; Expires=yesterday\"]", "[\"", "\xff\xfe"})
    EXPECT_TRUE(parse_cookie_file(content, kNow).empty()) << content;
  // Good entries survive bad neighbours.
  std::string mixed = "[3, \"" + cookie_to_text(session_cookie()) + "\", null]";
  // Entries that are not strings are skipped one at a time, so the valid cookie between them is
  // kept.
  EXPECT_EQ(parse_cookie_file(mixed, kNow).size(), 1u);
}

TEST(CookieFile, NonTextCookiesAreNotWritten) {
  auto c = session_cookie();
  c.value = "\xff";
  // A cookie whose value is not UTF-8 is left out of the written file, while its neighbour is
  // still written.
  EXPECT_EQ(serialise_cookie_file({c, session_cookie()}, kNow),
            "[\"" + cookie_to_text(session_cookie()) + "\"]");
}

TEST(CookieFile, HttpDates) {
  EXPECT_EQ(http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  // A timestamp beyond the 32-bit signed range survives formatting and parsing.
  EXPECT_EQ(parse_http_date(http_date(4102444800)), 4102444800);  // 2100-01-01
  // A missing GMT, an unknown month, hour 25 and trailing text each make parsing fail.
  for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT",
                          "Sun, 06 Nov 1994 25:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT x"})
    EXPECT_FALSE(parse_http_date(bad)) << bad;
}

// A FIFO blocks a reader until a writer comes, and a device may never end:
// anything but a regular file refuses at once with its reason, and is left as
// it was.
TEST(CookieFile, OnlyARegularFileIsReadOrWritten) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "cookie-file-kinds";
  // Clearing the directory first keeps leftovers from an earlier run from changing the results.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path missing = dir / "created";
  // Reading a missing file returns empty text and creates the file as a regular file.
  EXPECT_EQ(read_cookie_file(missing), "");
  EXPECT_TRUE(fs::is_regular_file(missing));
  ASSERT_TRUE(write_cookie_file(missing, "[]"));
  EXPECT_EQ(read_cookie_file(missing), "[]");

  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The device case is a symlink to /dev/null, so the kind check has to judge the link's target,
  // not the link itself.
  fs::create_symlink("/dev/null", dir / "device");
  const std::pair<const char*, const char*> cases[] = {
      {"folder", "Is a directory"}, {"fifo", "not a regular file"}, {"device", "not a regular file"}};
  for (const auto& [name, reason] : cases) {
    const fs::path path = dir / name;
    try {
      read_cookie_file(path);
      ADD_FAILURE() << name << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), reason) << name;
    }
    EXPECT_FALSE(write_cookie_file(path, "[]")) << name;
  }
  // After the refused read and write, the FIFO and the device are still what they were; neither
  // was replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_character_file(dir / "device"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace shell
