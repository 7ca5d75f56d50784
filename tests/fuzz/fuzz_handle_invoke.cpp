// The application's own dispatcher: command names and argument bodies (JSON
// text, raw bytes, or any bytes as the argument string). read_directory only
// ever sees paths inside a small fixture folder made at start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "handle_invoke.hpp"
#include "utf8_reference.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using OJson = nlohmann::ordered_json;

// One entry of a listing. The defaulted <=> orders by name, then is_directory, size and time, so
// the multiset compares listings whatever order the reply uses, and names that become equal after
// lossy replacement both count.
struct Record {
  std::string name;
  bool is_directory;
  std::uint64_t size;
  std::uint64_t time_modified;
  auto operator<=>(const Record&) const = default;
};
using Listing = std::multiset<Record>;

// The mkdtemp folder; it stays empty until build_fixture gets that far, which remove_fixture
// checks.
std::string g_root;
// Each fixture directory by (device, inode) with what its listing must hold.
std::map<std::pair<dev_t, ino_t>, Listing> g_expected;

// Only for building the fixture: a failure aborts with the path and the errno text.
void must(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "fixture: %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
  }
}

// Creates or truncates, then writes the content in one call; a short write aborts.
void make_file(const std::string& path, std::string_view content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  must(fd >= 0, path);
  must(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()), path);
  close(fd);
}

// Best effort, like the sparse file and the pipe below: the expected
// listings are read back from the folder as it came out.
void set_mtime(const std::string& path, time_t sec, long nsec) {
  // Access and modification times both get the same value; a symlink itself would be changed, not
  // its target.
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  (void)utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The listing worked out from std::filesystem and lstat, apart from the code
// under test.
Listing expected_listing(const std::string& dir) {
  // Symlinks, dangling ones included, and entries lstat cannot read are left out. Names pass
  // through lossy. A negative mtime becomes 0 and fractions are dropped, so before-epoch expects 0
  // and frac expects 1000.
  Listing out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat st;
    const std::string p = entry.path().string();
    if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    out.insert({fuzzref::lossy(entry.path().filename().string()), S_ISDIR(st.st_mode),
                static_cast<std::uint64_t>(st.st_size),
                st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec)});
  }
  return out;
}

void build_fixture() {
  // TMPDIR is used only when set and non-empty.
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kestrova-fuzz-XXXXXX";
  must(mkdtemp(tmpl.data()) != nullptr, tmpl);
  g_root = tmpl;
  const std::string r = g_root + "/";

  make_file(r + "plain.txt", "hello");
  make_file(r + "quote\"back\\slash", "");
  make_file(r + std::string("ctl\x01\x1f\x7f\n\t\b\f\r", 11), "x");
  make_file(r + "bad\xFF\xFE utf8", "");
  make_file(r + "\xED\xA0\x80surrogate\xF0\x9F\x98", "");
  make_file(r + "caf\xC3\xA9 \xF0\x9F\x98\x80", "");
  make_file(r + ".hidden", "");
  // 255-byte names, one of control bytes and one of bytes that are never valid UTF-8.
  make_file(r + std::string(255, '\x01'), "");
  make_file(r + std::string(255, '\xFF'), "");
  make_file(r + "frac", "");
  set_mtime(r + "frac", 1000, 900'000'000);
  make_file(r + "before-epoch", "");
  set_mtime(r + "before-epoch", -100, 0);
  make_file(r + "sparse", "");
  (void)truncate((r + "sparse").c_str(), 5LL << 30);
  (void)mkfifo((r + "fifo").c_str(), 0644);
  must(mkdir((r + "sub").c_str(), 0755) == 0, "sub");
  make_file(r + "sub/inner", "12345678");
  must(mkdir((r + "sub/deeper").c_str(), 0755) == 0, "deeper");
  must(mkdir((r + "empty").c_str(), 0755) == 0, "empty");
  must(mkdir((r + "only-links").c_str(), 0755) == 0, "only-links");
  // only-links holds nothing but symlinks, so its expected listing is empty.
  must(symlink("../plain.txt", (r + "only-links/to-file").c_str()) == 0, "link");
  must(symlink("../sub", (r + "only-links/to-dir").c_str()) == 0, "link");
  must(symlink("plain.txt", (r + "link-file").c_str()) == 0, "link");
  must(symlink("sub", (r + "link-dir").c_str()) == 0, "link");
  must(symlink("missing", (r + "dangling").c_str()) == 0, "link");

  // Recorded after everything exists. Keying by device and inode lets any spelling that reaches a
  // directory find its listing: "link-dir" stats to the same inode as "sub".
  for (const std::string& dir :
       std::vector<std::string>{g_root, r + "sub", r + "sub/deeper", r + "empty", r + "only-links"}) {
    struct stat st;
    must(stat(dir.c_str(), &st) == 0, dir);
    g_expected[{st.st_dev, st.st_ino}] = expected_listing(dir);
  }
}

// The error_code overload keeps a failed removal at exit from throwing.
void remove_fixture() {
  std::error_code ec;
  if (!g_root.empty()) fs::remove_all(g_root, ec);
}

// A fuzzed path kept inside the fixture: ".." components become ".".
std::string confine(std::string_view path) {
  // Splits on '/' and turns each ".." part into ".": "../x" gives root + "/./x" and "/etc" gives
  // root + "//etc". Empty parts and NULs are kept as they are.
  std::string out = g_root + "/";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    out += part == ".." ? std::string_view(".") : part;
    if (slash < path.size()) out += '/';
    start = slash + 1;
  }
  return out;
}

// Every rejection starts with this, naming the key the command expects rather than the key that
// was sent.
std::string reject_prefix(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// The reply must be compact JSON in valid UTF-8. A string means failure; anything else must be an
// array of records.
void check_listing(const std::string& path, const std::string& reply) {
  const auto value = OJson::parse(reply, nullptr, false);
  check(!value.is_discarded(), "listing reply is JSON");
  check(fuzzref::valid(reply), "listing reply is valid UTF-8");
  check(value.dump() == reply, "listing reply is compact");
  if (value.is_string()) {
    check(value.get_ref<const std::string&>().starts_with("Failed to read directory: "), "failure text");
    // A path holding a NUL must fail with exactly this reason.
    if (path.find('\0') != std::string::npos) {
      check(
          value.get<std::string>() == "Failed to read directory: file name contained an unexpected NUL byte",
          "NUL byte reason");
    }
    // Failure is allowed only when the path is no existing directory: it holds a NUL, stat fails,
    // or it is not a directory.
    struct stat st;
    check(path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode),
          "a fixture directory is listed");
    return;
  }
  check(value.is_array(), "listing reply is an array or a string");
  Listing got;
  for (const auto& rec : value) {
    // ordered_json keeps members in reply order, so the iterator checks their order as well as
    // their types.
    check(rec.is_object() && rec.size() == 4, "record has four members");
    auto it = rec.begin();
    check(it.key() == "name" && it->is_string(), "name first");
    ++it;
    check(it.key() == "is_directory" && it->is_boolean(), "is_directory second");
    ++it;
    check(it.key() == "size" && it->is_number_unsigned(), "size third");
    ++it;
    check(it.key() == "time_modified" && it->is_number_unsigned(), "time_modified fourth");
    got.insert({rec["name"].get<std::string>(), rec["is_directory"].get<bool>(),
                rec["size"].get<std::uint64_t>(), rec["time_modified"].get<std::uint64_t>()});
  }
  struct stat st;
  // A listing is allowed only for a path that stats, and its inode must be one recorded in
  // g_expected.
  check(path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0, "listed path exists");
  const auto known = g_expected.find({st.st_dev, st.st_ino});
  check(known != g_expected.end(), "listed directory is in the fixture");
  check(got == known->second, "listing matches the fixture");
}

// The value description of an "invalid type" rejection must name the value.
void check_description(const Json& value, std::string_view description) {
  // Checks the text between "invalid type: " and ", expected a string".
  switch (value.type()) {
    case Json::value_t::null:
      check(description == "null", "null description");
      break;
    case Json::value_t::boolean:
      check(description == (value.get<bool>() ? "boolean `true`" : "boolean `false`"), "boolean description");
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      check(description == "integer `" + value.dump() + "`", "integer description");
      break;
    case Json::value_t::number_float: {
      check(description.starts_with("floating point `") && description.ends_with("`"), "float description");
      // 16 is the length of "floating point `"; 17 also drops the closing backtick.
      const std::string shown(description.substr(16, description.size() - 17));
      char* end = nullptr;
      const double back = std::strtod(shown.c_str(), &end);
      check(end == shown.c_str() + shown.size(), "float text is a number");
      // The text must parse back to the exact double, and the sign check tells -0.0 from 0.0.
      check(back == value.get<double>() && std::signbit(back) == std::signbit(value.get<double>()),
            "float text round-trips");
      break;
    }
    case Json::value_t::array:
      check(description == "sequence", "array description");
      break;
    case Json::value_t::object:
      check(description == "map", "object description");
      break;
    // Strings were accepted earlier, so any other type reaching here is a failure.
    default:
      check(false, "unexpected value type");
  }
}

}  // namespace

// The fixture is built once per process and removed at exit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  build_fixture();
  std::atexit(remove_fixture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the command with its low three bits and, with its high bit, whether the
  // argument goes under the other key. The low two bits of the second byte choose the body form.
  const std::uint8_t pick = data[0];
  const std::uint8_t mode = data[1] & 3;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string command;
  // 0–2 give read_directory, 3–5 greet, 6–7 a fuzzed name, which may still spell one of the two.
  switch (pick % 8) {
    case 0:
    case 1:
    case 2:
      command = "read_directory";
      break;
    case 3:
    case 4:
    case 5:
      command = "greet";
      break;
    default: {
      // A fuzzed name of the length the next byte gives: names carry their
      // length, so a NUL inside one is part of it.
      if (rest.empty()) return 0;
      // The length is capped at the bytes left: a length byte of 10 with 4 bytes after it gives a
      // 4-byte name and an empty rest.
      const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(rest[0]), rest.size() - 1);
      command = std::string(rest.substr(1, length));
      rest = rest.substr(1 + length);
    }
  }
  const bool is_read = command == "read_directory";
  const bool is_greet = command == "greet";
  const std::string key = is_greet ? "name" : "path";
  // Only modes 2 and 3 use arg_key. With the high bit set, the value goes under the other
  // command's key, so the expected key is missing.
  const std::string_view arg_key = (pick & 0x80) ? std::string_view(is_greet ? "path" : "name") : key;

  int answers = 0;
  bool ok = false;
  shell::InvokeResult result;
  shell::Invoke call;  // after what its responder writes to: it may answer when destroyed
  call.command = command;
  switch (mode) {
    case 0: {  // JSON text as the whole argument object
      // Text that is not JSON is skipped rather than sent.
      Json parsed = Json::parse(rest, nullptr, false);
      if (parsed.is_discarded()) return 0;
      call.body = std::move(parsed);
      break;
    }
    case 1:
      call.body = shell::Bytes(rest.begin(), rest.end());
      break;
    case 2:
      call.body = Json{{std::string(arg_key), std::string(rest)}};
      break;
    case 3: {  // JSON text as the argument's value
      Json parsed = Json::parse(rest, nullptr, false);
      if (parsed.is_discarded()) return 0;
      call.body = Json{{std::string(arg_key), std::move(parsed)}};
      break;
    }
  }

  // read_directory stays inside the fixture.
  std::string path;
  // Only a string path inside an object body is confined; any other path value reaches the handler
  // unchanged.
  if (auto* args = std::get_if<Json>(&call.body); args && is_read && args->is_object()) {
    if (auto it = args->find("path"); it != args->end() && it->is_string()) {
      path = confine(it->get<std::string>());
      *it = path;
    }
  }
  // Taken after confine, so the checks read the body exactly as the handler got it.
  const Json body_copy = std::holds_alternative<Json>(call.body) ? std::get<Json>(call.body) : Json();

  // Counts answers and keeps the last status and result; the captured locals are declared before
  // call, so they outlive it.
  call.responder = shell::Responder([&](bool o, shell::InvokeResult r) {
    ++answers;
    ok = o;
    result = std::move(r);
  });

  const bool recognised = kestrova::handle_invoke(call);
  // Names must match exactly; a fuzzed name with an extra byte or a NUL is unknown and gets no
  // answer.
  check(recognised == (is_read || is_greet), "recognised exactly the two names");
  check(answers == (recognised ? 1 : 0), "answered once iff recognised");
  if (!recognised) return 0;
  const auto* text = std::get_if<shell::TextReply>(&result);
  // Both commands answer with TextReply only, success or refusal.
  check(text != nullptr, "answers are text");

  const std::string prefix = reject_prefix(command, key);
  // A bytes body is refused before any key lookup.
  if (mode == 1) {
    check(!ok && text->text == prefix + "command " + command + " expected a value for key " + key +
                                   " but the IPC call used a bytes payload",
          "bytes payload rejection");
    return 0;
  }
  // Only the command's own key counts, so a value under the other key, or a non-object body such
  // as an array, is a missing key.
  const auto arg = body_copy.is_object() ? body_copy.find(key) : body_copy.end();
  if (arg == body_copy.end()) {
    check(!ok && text->text == prefix + "command " + command + " missing required key " + key,
          "missing key rejection");
    return 0;
  }
  if (!arg->is_string()) {
    check(!ok, "wrong type is rejected");
    const std::string_view t = text->text;
    check(t.starts_with(prefix + "invalid type: ") && t.ends_with(", expected a string"),
          "wrong type rejection");
    // 14 is the length of "invalid type: " and 19 of ", expected a string".
    const std::size_t from = prefix.size() + 14;
    check_description(*arg, t.substr(from, t.size() - from - 19));
    return 0;
  }
  check(ok, "a string argument runs the command");
  // The greeting puts the name in verbatim.
  if (is_greet) {
    check(text->text == "Hello, " + arg->get<std::string>() + "! You've been greeted from the Kestrova host.",
          "greeting");
  } else {
    // path was set by confine, since a string path is always confined before the call.
    check_listing(path, text->text);
  }
  return 0;
}
