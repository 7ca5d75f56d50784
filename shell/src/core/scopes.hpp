// How the platform services apply the scope entries a granted call carries.
// Denied entries always win over allowed ones.
#pragma once

#include <string>
#include <string_view>

#include "shell/invoke.hpp"
#include "url_pattern.hpp"

namespace shell {

// Entries {"url": URL pattern} over a parsed URL. An allowed entry that is not
// a pattern of the supported syntax admits nothing; such a denied entry
// refuses everything.
bool url_pattern_scope_allows(const CallScope& scope, const ParsedUrl& url);

// Entries {key: glob} over a whole text ("url" for the opener, "path" for the
// file system).
bool glob_scope_allows(const CallScope& scope, std::string_view key, std::string_view text);

}  // namespace shell
