// The web-process extension, embedded in the executable, written at start
// into a private directory of the user's runtime directory for the web
// context to load, and removed again at exit.
#pragma once

#include <string>

#include "shell/handles.hpp"

namespace shell::gtk {

class ExtensionDir {
 public:
  // Removes what runs that died left under `runtime_dir` for `prefix`, then
  // makes a fresh directory (0700, created exclusively) holding the
  // extension; starts at the same moment take turns through the lock file
  // `prefix` + "lock" there. Throws std::runtime_error naming what failed.
  ExtensionDir(const std::string& runtime_dir, const std::string& prefix);
  ~ExtensionDir() { remove(); }
  ExtensionDir(const ExtensionDir&) = delete;
  ExtensionDir& operator=(const ExtensionDir&) = delete;

  const std::string& path() const { return path_; }
  void remove();

 private:
  std::string path_;
  std::string file_;
  // The extension file, held open under an exclusive lock for the whole run:
  // a start that can take the lock knows the run that wrote it has died.
  UniqueFd lock_;
};

}  // namespace shell::gtk
