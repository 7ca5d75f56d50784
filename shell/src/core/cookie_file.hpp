// The HTTP client's cookie file: a JSON array with one Set-Cookie style text
// per persistent cookie ("n=v; Domain=.example.com; Path=/; Expires=<date>;
// Secure; HttpOnly; SameSite=Lax"). A domain with a leading dot is a domain
// cookie, one without names the only host it is sent to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct StoredCookie {
  std::string name, value, domain, path = "/";
  std::int64_t expires = 0;  // seconds since the Unix epoch
  bool secure = false, http_only = false;
  std::string same_site;  // "Lax", "Strict", "None" or empty

  bool operator==(const StoredCookie&) const = default;
};

std::string cookie_to_text(const StoredCookie& cookie);
// Nothing for a text without a name, a domain or an expiry date.
std::optional<StoredCookie> cookie_from_text(std::string_view text);

// The unexpired cookies of a file's content; anything unreadable gives none.
std::vector<StoredCookie> parse_cookie_file(std::string_view content, std::int64_t now);
// The file's content for the cookies that have not expired at `now`.
std::string serialise_cookie_file(const std::vector<StoredCookie>& cookies, std::int64_t now);

// The content of the cookie file at `path`, opened for reading and appending
// and created when missing (mode 0666 less the mask). Throws
// std::runtime_error with the reason when it cannot be opened or is not a
// regular file: a FIFO or a device there would block the start or never end.
std::string read_cookie_file(const std::string& path);
// Replaces the whole file with `content`; false when it could not be written
// (nothing but a regular file is written).
bool write_cookie_file(const std::string& path, std::string_view content);

// "Sun, 06 Nov 1994 08:49:37 GMT" and back.
std::string http_date(std::int64_t seconds);
std::optional<std::int64_t> parse_http_date(std::string_view text);

}  // namespace shell
