#include "listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "shell/handles.hpp"
#include "shell/paths.hpp"
#include "shell/utf8.hpp"

namespace kestrova {

namespace json {

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const shell::utf8::Unit unit = shell::utf8::next_unit(text, i);
      if (!unit.valid) {
        out.append(text.data() + run, i - run);
        out.append(shell::utf8::kReplacement);
        run = i + unit.length;
      }
      i += unit.length;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
    ++i;
    run = i;
  }
  out.append(text.data() + run, n - run);
  out.push_back('"');
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buf[20];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace json

namespace {

std::string failure(std::string_view reason) {
  std::string text = "Failed to read directory: ";
  text.append(reason);
  std::string out;
  out.reserve(text.size() + 2);
  json::append_string(out, text);
  return out;
}

std::string os_failure(int err) {
  // The English description, whatever locale the process runs in.
  const char* desc = strerrordesc_np(err);
  std::string reason = desc ? desc : "Unknown error " + std::to_string(err);
  reason += " (os error ";
  reason += std::to_string(err);
  reason += ')';
  return failure(reason);
}

// Most directories fit the small reply. A listing that outgrows it goes
// straight to a large one: its pages are only committed as they are written,
// whereas doubling step by step copies the text and faults in fresh pages
// each time, which costs more than the status queries on big directories.
constexpr std::size_t kSmallReply = std::size_t{16} * 1024;
constexpr std::size_t kLargeReply = std::size_t{16} * 1024 * 1024;
// More than the longest record: a 255-byte name escaped six bytes per byte.
constexpr std::size_t kRecordHeadroom = 2048;

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The bytes asked of the kernel at a time, as the C library's directory
// streams ask.
constexpr std::size_t kEntryBatch = std::size_t{32} * 1024;

// Calls `visit` with the name of every entry of the open directory `fd`, in
// enumeration order, until the end or an enumeration error: what was read
// stands. The entries are read straight from the kernel: a directory stream
// would cost a status query of the directory and a buffer from the heap on
// every listing, and a tree's walk lists every directory.
template <typename Visit>
void for_each_name(int fd, Visit visit) {
  alignas(dirent64) char batch[kEntryBatch];
  for (;;) {
    const ssize_t n = getdents64(fd, batch, sizeof batch);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(batch + at);
      at += entry->d_reclen;
      visit(entry->d_name);
    }
  }
}

}  // namespace

std::string read_directory(std::string_view path) {
  if (auto why = shell::paths::unusable_reason(path)) return failure(*why);
  const std::string c_path(path);
  const shell::UniqueFd dir(open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY));
  if (!dir) return os_failure(errno);
  const int fd = dir.get();

  std::string out;
  out.reserve(kSmallReply);
  out.push_back('[');
  bool first = true;
  struct stat st;
  for_each_name(fd, [&](const char* name) {
    if (is_dot_or_dotdot(name)) return;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(st.st_mode)) return;
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec > 999'999'999) return;
    // Times before the epoch have no unsigned form; they show as the epoch so
    // the entry stays visible.
    const std::uint64_t mtime = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    const std::uint64_t size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);

    if (out.capacity() - out.size() < kRecordHeadroom) {
      out.reserve(out.capacity() < kLargeReply ? kLargeReply : 2 * out.capacity());
    }
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"name\":");
    json::append_string(out, name);
    out.append(S_ISDIR(st.st_mode) ? ",\"is_directory\":true,\"size\":"
                                   : ",\"is_directory\":false,\"size\":");
    json::append_unsigned(out, size);
    out.append(",\"time_modified\":");
    json::append_unsigned(out, mtime);
    out.push_back('}');
  });
  out.push_back(']');
  return out;
}

}  // namespace kestrova
