// The asset table compiled into the executable: defined by the source that
// the embed_assets build tool writes from the built page folder.
#pragma once

#include "shell/assets.hpp"

namespace shell {

// Every file of the page folder, keyed "/" + its relative path, sorted by key.
AssetTable embedded_assets();

}  // namespace shell
