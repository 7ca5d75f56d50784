// The floor for reading a tree: readdir and one fstatat per entry, depth
// first, the same system calls the listing command makes and nothing else.
// Usage: tree_walk DIR... ; prints the entries seen and the time taken.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

struct Counts {
  unsigned long long entries = 0;
  unsigned long long directories = 0;
};

void walk(int dir_fd, Counts& counts) {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  struct stat st;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    ++counts.entries;
    if (S_ISDIR(st.st_mode)) {
      ++counts.directories;
      const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0) walk(sub, counts);
    }
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR...\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  Counts counts;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "%s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    walk(fd, counts);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("entries %llu directories %llu ms %.2f\n", counts.entries, counts.directories, ms);
  return 0;
}
