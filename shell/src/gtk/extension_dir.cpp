#include "gtk/extension_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

// The extension's bytes, placed by the linker (see web_extension_blob.cpp).
extern "C" const char shell_web_extension_start[];
extern "C" const char shell_web_extension_end[];

namespace shell::gtk {
namespace {

constexpr const char* kFileName = "shell-web-extension.so";

std::runtime_error failure(const std::string& what, const std::string& path) {
  return std::runtime_error("the web-process extension could not be " + what + " " + path + ": " +
                            std::strerror(errno));
}

// A directory of ours whose run is gone: its file's lock can be taken.
void remove_if_abandoned(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
  const std::string file = dir + "/" + kFileName;
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd && flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // still running
  if (fd) unlink(file.c_str());
  rmdir(dir.c_str());
}

// Starts take turns through a lock file beside the directories, held from
// the clean-up until the new file is locked: a start never sees another's
// directory in the moment between its creation and its lock.
UniqueFd take_turn(const std::string& runtime_dir, const std::string& prefix) {
  const std::string file = runtime_dir + "/" + prefix + "lock";
  UniqueFd fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  int rc = -1;
  if (fd) {
    do rc = flock(fd.get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) throw failure("given its lock file", file);
  return fd;
}

}  // namespace

ExtensionDir::ExtensionDir(const std::string& runtime_dir, const std::string& prefix) {
  UniqueFd turn = take_turn(runtime_dir, prefix);
  if (DirHandle d{opendir(runtime_dir.c_str())}) {
    std::vector<std::string> found;
    while (dirent* e = readdir(d.get())) {
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
        found.push_back(runtime_dir + "/" + e->d_name);
    }
    d.reset();
    for (const std::string& dir : found) remove_if_abandoned(dir);
  }

  std::string pattern = runtime_dir + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw failure("given a directory in", runtime_dir);
  path_ = name.data();
  file_ = path_ + "/" + kFileName;
  UniqueFd fd(open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0500));
  auto fail = [this] {
    auto error = failure("written to", file_);
    remove();
    throw error;
  };
  if (!fd || flock(fd.get(), LOCK_EX) != 0) fail();
  turn = UniqueFd();  // the file's own lock keeps it from here on
  if (!write_all(fd.get(),
                 std::string_view(shell_web_extension_start,
                                  std::size_t(shell_web_extension_end - shell_web_extension_start))))
    fail();
  lock_ = std::move(fd);
}

void ExtensionDir::remove() {
  if (path_.empty()) return;
  unlink(file_.c_str());
  rmdir(path_.c_str());
  lock_ = UniqueFd();
  path_.clear();
}

}  // namespace shell::gtk
