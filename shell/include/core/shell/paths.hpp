// Paths as the kernel takes them, for the shell's services and the host's
// own commands alike.
#pragma once

#include <optional>
#include <string_view>

namespace shell::paths {

// Why `path` cannot be handed to the kernel, or nothing when it can. The
// kernel reads a path up to its first NUL byte, so a path that holds one
// would name another file than the one asked for.
inline std::optional<std::string_view> unusable_reason(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  return "file name contained an unexpected NUL byte";
}

}  // namespace shell::paths
