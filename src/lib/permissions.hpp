// The permission set of the window "main", in the resolved form the shell's
// per-call check reads.
#pragma once

#include <string>

#include "shell/acl.hpp"

// `site_host` is the maker's web host that the HTTP client may fetch from.
namespace kestrova {

shell::Acl main_window_acl(const std::string& site_host);

}  // namespace kestrova
