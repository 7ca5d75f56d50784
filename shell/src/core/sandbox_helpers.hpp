// The programs WebKit starts its web-process sandbox through. Without them
// WebKit ends the host on an assertion of its own when the first page starts,
// with one line that names neither program nor package.
#pragma once

#include <span>
#include <string>

namespace shell {

struct SandboxHelper {
  const char* path;
  const char* package;  // the Debian package that installs it
};

// WebKitGTK runs these at the fixed paths its build was configured with
// (Debian's: /usr/bin); PATH plays no part.
inline constexpr SandboxHelper kSandboxHelpers[] = {
    {"/usr/bin/bwrap", "bubblewrap"},
    {"/usr/bin/xdg-dbus-proxy", "xdg-dbus-proxy"},
};

// Empty when every helper is an executable file; otherwise the text that
// says which are missing and which packages to install.
std::string missing_sandbox_helpers(std::span<const SandboxHelper> helpers = kSandboxHelpers);

}  // namespace shell
