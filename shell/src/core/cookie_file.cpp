/*
 * Reads and writes the persistent cookie store. The file is opened only when it is a regular file,
 * and its content is a JSON array of Set-Cookie style strings that are parsed into StoredCookie
 * values and written back from them. Expiry dates travel as HTTP date text, which is built and
 * parsed with plain calendar arithmetic rather than C library time calls. The expected order is
 * read_cookie_file, then parse_cookie_file, and later serialise_cookie_file, then
 * write_cookie_file. Both parse_cookie_file and serialise_cookie_file drop any cookie that has
 * expired at the `now` they are given.
 */
#include "core/cookie_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/handles.hpp"

namespace shell {
namespace {

// Index 0 is the weekday of 1970-01-01, a Thursday, so http_date can index this by the day count
// since the epoch modulo 7.
constexpr std::array<const char*, 7> kDays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day is the last day of its year and a January or February
  // date belongs to the year before.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Inverse of days_from_civil: day 0 gives 1970-01-01, and day -1 gives 1969-12-31.
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March-based year, because January and February belong to the following calendar
  // year.
  y += m <= 2;
}

// Strips only spaces and tabs, the padding found around cookie attributes.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Case folding covers ASCII A-Z only, and every other byte is compared as it is.
    auto la = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : a[i];
    auto lb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : b[i];
    if (la != lb) return false;
  }
  return true;
}

// Opened without waiting: opening a FIFO or a device may block where a
// regular file never does.
// The handle stays with the caller, so closing it cannot touch errno before
// the caller has read it.
bool open_regular(UniqueFd& file, const std::string& path, int flags, mode_t mode) {
  file = UniqueFd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
  if (!file) return false;
  struct stat st {};
  // Calls fstat on the opened descriptor instead of stat on the path, so the check applies to the
  // very file that was opened.
  if (::fstat(file.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    // Clears errno so read_cookie_file reports "not a regular file" instead of some stale error.
    errno = 0;
    return false;
  }
  // Sets the status flags to the requested ones minus the access mode and creation bits. This
  // drops O_NONBLOCK, so later reads and writes block as usual, while O_APPEND is kept.
  return ::fcntl(file.get(), F_SETFL, flags & ~O_ACCMODE & ~O_CREAT & ~O_TRUNC) == 0;
}

}  // namespace

std::string read_cookie_file(const std::string& path) {
  UniqueFd file;
  // Because a missing file is created, a first run reads an empty string, and parse_cookie_file
  // turns that into no cookies.
  if (!open_regular(file, path, O_RDWR | O_APPEND | O_CREAT, 0666)) {
    throw std::runtime_error(errno ? std::strerror(errno) : "not a regular file");
  }
  std::string content;
  char buf[16384];
  while (true) {
    ssize_t n = ::read(file.get(), buf, sizeof buf);
    // A read interrupted by a signal is retried, and a read of 0 bytes marks the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error leaves what was read, like a damaged file
    content.append(buf, static_cast<std::size_t>(n));
  }
  return content;
}

bool write_cookie_file(const std::string& path, std::string_view content) {
  UniqueFd file;
  // Thanks to short-circuit evaluation nothing is written when the open fails. Truncation already
  // happens inside the open, before the content is written.
  return open_regular(file, path, O_WRONLY | O_CREAT | O_TRUNC, 0666) && write_all(file.get(), content);
}

std::string http_date(std::int64_t seconds) {
  // Uses floor division so that negative times fall on the earlier day. For example, -1 gives day
  // -1 with 86399 seconds left, which is 23:59:59 on 1969-12-31, and the weekday index ((-1 % 7) +
  // 7) % 7 = 6 picks "Wed".
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t rest = seconds - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02u %s %04lld %02lld:%02lld:%02lld GMT",
                kDays[static_cast<std::size_t>(((days % 7) + 7) % 7)], d, kMonths[m - 1],
                static_cast<long long>(y), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return buf;
}

std::optional<std::int64_t> parse_http_date(std::string_view text) {
  char wday[4] = {}, mon[4] = {};
  unsigned d, hh, mm, ss;
  int y, used = -1;
  std::string s(text);
  // %n stores the number of characters consumed and is not counted in the return value. Comparing
  // that number with the text's size rejects any trailing text, and `used` stays -1 when matching
  // stops early. The weekday is matched for its shape only.
  if (std::sscanf(s.c_str(), "%3[A-Za-z], %2u %3[A-Za-z] %4d %2u:%2u:%2u GMT%n", wday, &d, mon, &y, &hh, &mm,
                  &ss, &used) != 7 ||
      used < 0 || static_cast<std::size_t>(used) != s.size())
    return std::nullopt;
  unsigned month = 0;
  for (unsigned i = 0; i < kMonths.size(); ++i)
    if (std::string_view(mon) == kMonths[i]) month = i + 1;
  if (month == 0 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 60 || y < 1601) return std::nullopt;
  // For example, "Thu, 01 Jan 1970 00:00:01 GMT" gives 1.
  return days_from_civil(y, month, d) * 86400 + std::int64_t{hh} * 3600 + std::int64_t{mm} * 60 + ss;
}

std::string cookie_to_text(const StoredCookie& c) {
  // Domain, Path and Expires are always written, so the text carries every field that
  // cookie_from_text requires.
  std::string out = c.name + "=" + c.value;
  out += "; Domain=" + c.domain;
  out += "; Path=" + c.path;
  out += "; Expires=" + http_date(c.expires);
  if (c.secure) out += "; Secure";
  if (c.http_only) out += "; HttpOnly";
  if (!c.same_site.empty()) out += "; SameSite=" + c.same_site;
  return out;
}

std::optional<StoredCookie> cookie_from_text(std::string_view text) {
  StoredCookie c;
  bool has_expiry = false;
  bool first = true;
  // The `first` flag makes even an empty text pass once through the loop, where it is rejected for
  // having no name. A trailing ";" leaves the text empty and ends the loop.
  while (!text.empty() || first) {
    auto semi = text.find(';');
    auto part = trim(text.substr(0, semi));
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    auto eq = part.find('=');
    auto key = trim(part.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string_view() : trim(part.substr(eq + 1));
    if (first) {
      first = false;
      // The first part must be name=value with a non-empty name, so both "=v" and a bare "n" are
      // rejected.
      if (eq == std::string_view::npos || key.empty()) return std::nullopt;
      c.name = key;
      c.value = value;
    } else if (iequals(key, "Domain")) {
      c.domain = value;
    } else if (iequals(key, "Path")) {
      // An empty Path falls back to the root.
      c.path = value.empty() ? "/" : std::string(value);
    } else if (iequals(key, "Expires")) {
      auto t = parse_http_date(value);
      // An unreadable Expires rejects the whole cookie instead of keeping it without a date.
      if (!t) return std::nullopt;
      c.expires = *t;
      has_expiry = true;
    } else if (iequals(key, "Secure")) {
      c.secure = true;
    } else if (iequals(key, "HttpOnly")) {
      c.http_only = true;
    } else if (iequals(key, "SameSite")) {
      c.same_site = value;
    }
  }
  if (c.domain.empty() || c.domain == "." || !has_expiry) return std::nullopt;
  return c;
}

std::vector<StoredCookie> parse_cookie_file(std::string_view content, std::int64_t now) {
  std::vector<StoredCookie> out;
  // With exceptions off, bad JSON yields a discarded value rather than an array. An empty or
  // damaged file therefore gives no cookies instead of throwing.
  auto json = nlohmann::json::parse(content, nullptr, false);
  if (!json.is_array()) return out;
  for (const auto& item : json) {
    if (!item.is_string()) continue;
    auto cookie = cookie_from_text(item.get<std::string>());
    // A cookie whose expiry equals `now` counts as expired, the same rule serialise_cookie_file
    // applies.
    if (cookie && cookie->expires > now) out.push_back(std::move(*cookie));
  }
  return out;
}

std::string serialise_cookie_file(const std::vector<StoredCookie>& cookies, std::int64_t now) {
  auto json = nlohmann::json::array();
  for (const auto& c : cookies) {
    if (c.expires <= now) continue;
    // dump() throws on text that is not valid UTF-8. Trying each text on its own keeps a single
    // bad cookie from making the final dump throw.
    nlohmann::json text = cookie_to_text(c);
    try {
      (void)text.dump();  // cookie octets are ASCII; a cookie that is not valid text is not kept
    } catch (const nlohmann::json::exception&) {
      continue;
    }
    json.push_back(std::move(text));
  }
  return json.dump();
}

}  // namespace shell
