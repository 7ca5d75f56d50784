// An open directory stream that closes itself, so no early return leaks one.
#pragma once

#include <dirent.h>

#include <memory>

namespace shell {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace shell
