/*
 * Serves read_dir, which lists a directory's entries as {name, isDirectory, isFile, isSymlink}
 * once the path passes the call's glob scope. handle() requires absolute, usable text, normalizes
 * it, and resolves it with realpath. Both the normalized and the resolved forms must be in scope
 * before the resolved path is opened. entries_of then walks the open directory. Every failure is
 * thrown as a Refusal, most of them carrying the OS error text.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/path_rules.hpp"
#include "core/scopes.hpp"
#include "shell/args.hpp"
#include "shell/handles.hpp"
#include "shell/paths.hpp"
#include "shell/services.hpp"
#include "shell/utf8.hpp"

namespace shell::services {
namespace {

// The entries of an open directory, "." and ".." left out.
Json entries_of(DIR* dir, const std::string& path) {
  Json entries = Json::array();
  // readdir returns null both at the end and on error, so errno is cleared before each call. A
  // nonzero errno after the loop then means a read failure.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    unsigned char type = e->d_type;
    // Some file systems leave d_type unknown. fstatat, run relative to the open directory and not
    // following links, fills the type in. If it fails, the entry keeps all three flags false.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
    }
    // Names that are not valid UTF-8 are converted lossily instead of failing the listing.
    entries.push_back({{"name", utf8::lossy(e->d_name)},
                       {"isDirectory", type == DT_DIR},
                       {"isFile", type == DT_REG},
                       {"isSymlink", type == DT_LNK}});
    errno = 0;
  }
  if (const int err = errno) throw Refusal("failed to read directory " + path + ": " + std::strerror(err));
  return entries;
}

class FsService final : public Service {
 public:
  std::string name() const override { return "fs"; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command != "read_dir") return false;
    const std::string path = text_arg(call, "path");
    if (auto why = paths::unusable_reason(path)) {
      throw Refusal("failed to read directory " + path + ": " + std::string(*why));
    }
    if (!path_rules::is_absolute(path)) throw Refusal("path must be absolute: " + path);
    const std::string absolute = path_rules::normalize(path);
    // The scope is checked on the directory the kernel will open: the
    // lexical form reads "link/.." as the folder of the link, the kernel as
    // the parent of the link's target.
    MallocCharPtr resolved(::realpath(path.c_str(), nullptr));
    // When realpath fails, for example on a missing path, the normalized form is still checked, so
    // an out-of-scope path is reported as forbidden before any OS error.
    if (!resolved) {
      const int err = errno;
      if (!glob_scope_allows(call.scope, "path", absolute)) throw Refusal("forbidden path: " + path);
      throw Refusal("failed to read directory " + path + ": " + std::strerror(err));
    }
    // Both forms must pass. For example, "/allowed/link/.." normalizes to "/allowed", but it
    // resolves to the parent of the link's target, which may lie outside the scope.
    if (!glob_scope_allows(call.scope, "path", absolute) ||
        !glob_scope_allows(call.scope, "path", resolved.get())) {
      throw Refusal("forbidden path: " + path);
    }
    // Opens the resolved path, the same one that was checked, not the text as given.
    DirHandle dir(::opendir(resolved.get()));
    if (!dir) {
      const int err = errno;
      throw Refusal("failed to read directory " + path + ": " + std::strerror(err));
    }
    // Error messages from the listing quote the path as the page gave it.
    call.responder.resolve(entries_of(dir.get(), path));
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell::services
