#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <glib.h>

#include "core/path_rules.hpp"
#include "core/scopes.hpp"
#include "gtk/gobject_ptr.hpp"
#include "services/args.hpp"
#include "shell/handles.hpp"
#include "shell/services.hpp"

namespace shell::services {
namespace {

class FsService final : public Service {
 public:
  std::string name() const override { return "fs"; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command != "read_dir") return false;
    const std::string path = text_arg(call, "path");
    if (path.find('\0') != std::string::npos) {
      call.responder.reject("failed to read directory " + path + ": the path holds a NUL byte");
      return true;
    }
    if (!path_rules::is_absolute(path)) {
      call.responder.reject("path must be absolute: " + path);
      return true;
    }
    const std::string absolute = path_rules::normalize(path);
    // The scope is checked on the directory the kernel will open: the
    // lexical form reads "link/.." as the folder of the link, the kernel as
    // the parent of the link's target.
    MallocCharPtr resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) {
      int err = errno;
      if (!glob_scope_allows(call.scope, "path", absolute)) {
        call.responder.reject("forbidden path: " + path);
      } else {
        call.responder.reject("failed to read directory " + path + ": " + std::strerror(err));
      }
      return true;
    }
    if (!glob_scope_allows(call.scope, "path", absolute) ||
        !glob_scope_allows(call.scope, "path", resolved.get())) {
      call.responder.reject("forbidden path: " + path);
      return true;
    }
    DirHandle dir(::opendir(resolved.get()));
    if (!dir) {
      call.responder.reject("failed to read directory " + path + ": " + std::strerror(errno));
      return true;
    }
    Json entries = Json::array();
    errno = 0;
    while (dirent* e = ::readdir(dir.get())) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISDIR(st.st_mode)   ? DT_DIR
                 : S_ISREG(st.st_mode) ? DT_REG
                 : S_ISLNK(st.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
      }
      GCharPtr name(g_utf8_make_valid(e->d_name, -1));
      entries.push_back({{"name", name.get()},
                         {"isDirectory", type == DT_DIR},
                         {"isFile", type == DT_REG},
                         {"isSymlink", type == DT_LNK}});
      errno = 0;
    }
    if (errno != 0) {
      call.responder.reject("failed to read directory " + path + ": " + std::strerror(errno));
      return true;
    }
    call.responder.resolve(std::move(entries));
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell::services
