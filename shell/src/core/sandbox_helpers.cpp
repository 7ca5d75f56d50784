/*
 * Checks that each sandbox helper is a regular file this process may execute. When any are not, it
 * builds one English sentence that names the missing paths and the packages that install them. An
 * empty string means every helper is present.
 */
#include "core/sandbox_helpers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace shell {
namespace {

bool executable_file(const char* path) {
  struct stat st {};
  // stat follows symbolic links, so a link to an executable file passes.
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

std::string joined(const std::vector<const char*>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // ["a"] gives "a", ["a", "b"] gives "a and b", and ["a", "b", "c"] gives "a, b and c".
    if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
    text += words[i];
  }
  return text;
}

}  // namespace

std::string missing_sandbox_helpers(std::span<const SandboxHelper> helpers) {
  std::vector<const char*> paths, packages;
  for (const SandboxHelper& helper : helpers) {
    if (executable_file(helper.path)) continue;
    paths.push_back(helper.path);
    // Paths and packages are pushed together, so the two lists stay in the same order.
    packages.push_back(helper.package);
  }
  if (paths.empty()) return {};
  // Chooses between "is" and "are", and between "package" and "packages", for one missing helper
  // versus several.
  const bool one = paths.size() == 1;
  return "The window cannot open: the web view's sandbox needs " + joined(paths) + ", which " +
         (one ? "is" : "are") + " missing or not executable. Install the package" + (one ? " " : "s ") +
         joined(packages) + ".";
}

}  // namespace shell
