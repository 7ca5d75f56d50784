// Operating-system values that need no system call of their own to compute.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The BCP-47 tag of a POSIX locale name (the user's first preferred
// language): "en_US.UTF-8" -> "en-US", "de_DE@euro" -> "de-DE", a script
// modifier kept: "sr_RS@latin" -> "sr-Latn-RS"; nothing for C/POSIX and for
// names that are not locale names.
std::optional<std::string> locale_tag(std::string_view name);

// VERSION_ID of an os-release file's content, unquoted; nothing when absent.
std::optional<std::string> os_release_version(std::string_view content);

}  // namespace shell
