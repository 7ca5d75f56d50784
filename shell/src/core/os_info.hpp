// Operating-system values that need no system call of their own to compute.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The BCP-47 tag of the user's message locale from the POSIX variables, in
// their precedence (LC_ALL, LC_MESSAGES, LANG): "en_US.UTF-8" -> "en-US",
// "de_DE@euro" -> "de-DE"; nothing when none is set or the locale is C/POSIX.
std::optional<std::string> locale_tag(const std::function<const char*(const char*)>& getenv);

// VERSION_ID of an os-release file's content, unquoted; nothing when absent.
std::optional<std::string> os_release_version(std::string_view content);

}  // namespace shell
