// Kestrova's built-in configuration: everything the shell is started with.
#pragma once

#include "shell/assets.hpp"
#include "shell/config.hpp"

// Builds the configuration record around the compressed page files. Depends
// on nothing outside the executable: the same record on every call.
namespace kestrova {

shell::Context build_generated_context(shell::AssetTable assets);

}  // namespace kestrova
