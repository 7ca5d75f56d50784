/*
 * Derives operating-system values from text alone. locale_tag splits a POSIX locale name into
 * language, territory, codeset and modifier, and rebuilds a BCP-47 tag from them.
 * os_release_version scans an os-release file's lines for VERSION_ID.
 */
#include "core/os_info.hpp"

namespace shell {

namespace {

bool alphanumeric(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The locale modifiers that name a script; others (@euro, @valencia) have no
// place in the tag.
std::string_view script_of(std::string_view modifier) {
  if (modifier == "latin") return "Latn";
  if (modifier == "cyrillic") return "Cyrl";
  if (modifier == "devanagari") return "Deva";
  return {};
}

}  // namespace

// language[_territory][.codeset][@modifier]
std::optional<std::string> locale_tag(std::string_view name) {
  std::string_view modifier;
  // The modifier is cut off first because "@" comes after the codeset. For example,
  // "sr_RS.UTF-8@latin" leaves "sr_RS.UTF-8", then "sr_RS", and finally gives "sr-Latn-RS".
  if (auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));
  if (name == "C" || name == "POSIX") return std::nullopt;
  const auto underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  const std::string_view territory =
      underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
  // An empty language, or an underscore followed by nothing as in "en_", makes the name no locale
  // name. Letter case is kept as given.
  if (!alphanumeric(language) || (underscore != std::string_view::npos && !alphanumeric(territory)))
    return std::nullopt;
  std::string tag(language);
  if (auto script = script_of(modifier); !script.empty()) tag.append("-").append(script);
  if (!territory.empty()) tag.append("-").append(territory);
  return tag;
}

std::optional<std::string> os_release_version(std::string_view content) {
  while (!content.empty()) {
    auto nl = content.find('\n');
    auto line = content.substr(0, nl);
    content = nl == std::string_view::npos ? std::string_view() : content.substr(nl + 1);
    // Drops a trailing carriage return, so files with CRLF line ends work. A last line without a
    // newline is still read.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with("VERSION_ID=")) continue;
    // 11 is the length of "VERSION_ID=".
    auto value = line.substr(11);
    // Quotes are removed only as a matching pair, so a lone quote stays part of the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The first VERSION_ID line decides the result, and an empty value gives nothing without
    // looking further.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace shell
