/*
 * Tests the listing reply: the JSON string writer's escaping and UTF-8 repair, read_directory's
 * exact output on real directories, and handle_invoke's routing and argument errors. TempDir gives
 * each filesystem test its own fresh directory under TMPDIR, or /tmp, and removes it afterwards.
 * call runs one invocation through handle_invoke and captures whatever the responder receives into
 * an Outcome. The results are checked either as exact text or after parsing back with
 * nlohmann::json, when the entry order on disk is not fixed.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "handle_invoke.hpp"
#include "listing.hpp"

namespace {

namespace fs = std::filesystem;
using kestrova::read_directory;
using shell::Json;

// Fixture shared by the ReadDirectory and HandleInvoke tests. root_ holds the directory that SetUp
// created.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the trailing XXXXXX in place,
    // so tmpl must be writable and keep that suffix.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kestrova-listing-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << std::strerror(errno);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Uses the error_code overload so a failed cleanup does not throw from TearDown.
    fs::remove_all(root_, ec);
  }

  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }

  std::string make_dir(std::string_view name) {
    std::string p = path(name);
    EXPECT_EQ(mkdir(p.c_str(), 0755), 0) << p << ": " << std::strerror(errno);
    return p;
  }

  std::string make_file(std::string_view name, std::string_view content = "") {
    std::string p = path(name);
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << p << ": " << std::strerror(errno);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      close(fd);
    }
    return p;
  }

  // Sets access and modification times to the same instant. AT_SYMLINK_NOFOLLOW makes it apply to
  // a link itself rather than to its target.
  static void set_mtime(const std::string& p, time_t sec, long nsec = 0) {
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
        << p << ": " << std::strerror(errno);
  }

  std::string root_;
};

// Returns just the literal that append_string produces, with its quotes, because it starts from an
// empty string.
std::string written(std::string_view text) {
  std::string out;
  kestrova::json::append_string(out, text);
  return out;
}

// ---- the writer ----------------------------------------------------------

TEST(JsonWriter, EscapesExactlyTheControlsQuoteAndBackslash) {
  // Only the quote, the backslash and the controls below 0x20 are escaped. The slash, DEL and
  // valid multi-byte characters up to U+10FFFF are expected unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00", 1), R"("\u0000")"},
      {"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
      {"/\x7f ", "\"/\x7f \""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},  // U+10FFFF, the last valid one
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(written(in), want) << testing::PrintToString(in);
}

TEST(JsonWriter, ReplacesEachMaximalInvalidSubpart) {
  // R is U+FFFD in UTF-8. Each maximal invalid subpart becomes one R. A byte that cannot start or
  // continue a sequence stands alone, so "\xe0\x80" gives two, while the truncated but well-begun
  // "\xe0\xa0" gives one.
  const std::string R = "\xef\xbf\xbd";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x80", R},
      {"\xbf\x80", R + R},  // lone continuations, one each
      {"\xc0\xaf", R + R},  // overlong lead C0
      {"\xc1\xbf", R + R},  // overlong lead C1
      {"\xe0\x80", R + R},  // E0 needs A0..BF next
      {"\xe0\x80\x80", R + R + R},
      {"\xe0\xa0", R},                   // truncated, one subpart
      {"\xed\xa0\x80", R + R + R},       // surrogate U+D800
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},  // U+D7FF is fine
      {"\xf0\x9f\x98"
       "A",
       R + "A"},                            // truncated four-byte then ASCII
      {"\xf0\x80\x80\x80", R + R + R + R},  // F0 needs 90..BF next
      {"\xf4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xf5", R},
      {"\xf8\x88", R + R},
      {"\xff\xfe", R + R},
      {"a\xc3"
       "b",
       "a" + R + "b"},  // lead cut off by ASCII
      {"\xc3", R},      // lead at the very end
      {"\xe2\x82", R},
      {"\xe2\x82\xe2\x82\xac", R + "\xe2\x82\xac"},
      {"\xc3\"", R + "\\\""},  // the cutting byte is still escaped
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(written(in), "\"" + want + "\"") << testing::PrintToString(in);
  }
}

// ---- read_directory ------------------------------------------------------

using ReadDirectory = TempDir;

TEST_F(ReadDirectory, EmptyAndSymlinkOnlyDirectoriesGiveEmptyArray) {
  const std::string empty = make_dir("empty");
  EXPECT_EQ(read_directory(empty), "[]");

  const std::string links = make_dir("links");
  make_dir("target");
  make_file("file");
  ASSERT_EQ(symlink(path("target").c_str(), (links + "/to_dir").c_str()), 0);
  ASSERT_EQ(symlink(path("file").c_str(), (links + "/to_file").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/nowhere", (links + "/dangling").c_str()), 0);
  // A directory holding only symlinks, whether to a directory, to a file or dangling, must list as
  // empty, so links are left out whatever they point to.
  EXPECT_EQ(read_directory(links), "[]");
}

TEST_F(ReadDirectory, ExactFormWithTruncatedTimeAndTrailingSlash) {
  const std::string dir = make_dir("d");
  const std::string file = dir + "/a.txt";
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
  }
  // 0.9 s past a whole second must still show 1700000000, so times are truncated, not rounded.
  // Listing with a trailing slash must give the same text.
  set_mtime(file, 1700000000, 900'000'000);
  const std::string want = R"([{"name":"a.txt","is_directory":false,"size":3,"time_modified":1700000000}])";
  EXPECT_EQ(read_directory(dir), want);
  EXPECT_EQ(read_directory(dir + "/"), want);
}

TEST_F(ReadDirectory, FailuresAreJsonStrings) {
  const std::string file = make_file("plain");
  // Errors come back as a JSON string holding the OS message and errno. An empty path is reported
  // like a missing one, and an embedded NUL has its own message.
  EXPECT_EQ(read_directory(file), "\"Failed to read directory: Not a directory (os error 20)\"");
  EXPECT_EQ(read_directory(path("missing")),
            "\"Failed to read directory: No such file or directory (os error 2)\"");
  EXPECT_EQ(read_directory(""), "\"Failed to read directory: No such file or directory (os error 2)\"");
  EXPECT_EQ(read_directory(root_ + std::string("\0/x", 3)),
            "\"Failed to read directory: file name contained an unexpected NUL byte\"");
}

TEST_F(ReadDirectory, FifoIsAFileAndDirectorySizeIsItsOwn) {
  const std::string dir = make_dir("d");
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
  const std::string sub = dir + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // Each child file holds one byte, but the expected size of "sub" is taken from stat of the
  // directory itself, so the listing must report the directory's own size.
  for (int i = 0; i < 200; ++i) make_file("d/sub/file-with-a-rather-long-name-" + std::to_string(i), "x");
  set_mtime(dir + "/pipe", 1000);
  set_mtime(sub, 2000);
  struct stat st {};
  ASSERT_EQ(stat(sub.c_str(), &st), 0);

  const Json listing = Json::parse(read_directory(dir));
  ASSERT_TRUE(listing.is_array());
  ASSERT_EQ(listing.size(), 2u);
  std::map<std::string, Json> by_name;
  for (const auto& r : listing) by_name[r["name"].get<std::string>()] = r;
  EXPECT_EQ(by_name["pipe"],
            (Json{{"name", "pipe"}, {"is_directory", false}, {"size", 0}, {"time_modified", 1000}}));
  EXPECT_EQ(by_name["sub"]["is_directory"], true);
  EXPECT_EQ(by_name["sub"]["size"].get<std::uint64_t>(), static_cast<std::uint64_t>(st.st_size));
  EXPECT_EQ(by_name["sub"]["time_modified"], 2000);
}

TEST_F(ReadDirectory, TimeBeforeEpochShowsAsZero) {
  const std::string dir = make_dir("d");
  // One year before the epoch plus half a second is still negative, and it must appear as 0 rather
  // than as a negative or wrapped number.
  set_mtime(make_file("d/old"), time_t{-86400} * 365, 500'000'000);
  EXPECT_EQ(read_directory(dir), R"([{"name":"old","is_directory":false,"size":0,"time_modified":0}])");
}

// Names of every awkward kind, big sizes and times: what a standard parser reads
// back is what is on disk (names after replacement).
TEST_F(ReadDirectory, OutputParsesBackToTheEntries) {
  const std::string dir = make_dir("d");
  struct Want {
    std::string on_disk, name;
    bool is_directory;
    std::uint64_t size, time;
  };
  const std::vector<Want> wants = {
      {"quote\"d", "quote\"d", false, 1, 1},
      {"back\\slash", "back\\slash", false, 2, 2},
      {"line\nfeed", "line\nfeed", false, 3, 3},
      {"ctl\x01", "ctl\x01", false, 4, 4},
      {"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", false, 5,
       5},
      {"bad\xff\xfe", "bad\xef\xbf\xbd\xef\xbf\xbd", false, 6, 6},
      {"sur\xed\xa0\x80", "sur\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false, 7, 7},
      {".hidden", ".hidden", false, 8, 4102444800},  // past 2^32
      {"big", "big", false, std::uint64_t{1} << 33, 9},
      {"a dir", "a dir", true, 0, 10},
  };
  for (const auto& w : wants) {
    const std::string p = dir + "/" + w.on_disk;
    if (w.is_directory) {
      ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    } else {
      const int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      // ftruncate makes a sparse file of the wanted size without writing the data, so 2^33 bytes
      // costs little disk.
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(w.size)), 0) << std::strerror(errno);
      close(fd);
    }
    set_mtime(p, static_cast<time_t>(w.time), 123);
  }
  struct stat dst {};
  ASSERT_EQ(stat((dir + "/a dir").c_str(), &dst), 0);

  const std::string text = read_directory(dir);
  // On-disk names differ from the expected names only where invalid bytes were replaced. Keying
  // both maps by the parsed name compares the entries regardless of listing order.
  const Json listing = Json::parse(text);  // also proves the text is valid UTF-8
  ASSERT_TRUE(listing.is_array());
  std::map<std::string, std::tuple<bool, std::uint64_t, std::uint64_t>> got;
  for (const auto& r : listing) {
    ASSERT_EQ(r.size(), 4u);
    got[r.at("name").get<std::string>()] = {r.at("is_directory").get<bool>(),
                                            r.at("size").get<std::uint64_t>(),
                                            r.at("time_modified").get<std::uint64_t>()};
  }
  std::map<std::string, std::tuple<bool, std::uint64_t, std::uint64_t>> expected;
  for (const auto& w : wants) {
    // For a directory, the expected size is its own st_size from stat, not the 0 written in the
    // table.
    expected[w.name] = {w.is_directory, w.is_directory ? static_cast<std::uint64_t>(dst.st_size) : w.size,
                        w.time};
  }
  EXPECT_EQ(got, expected);
}

// Big enough to outgrow the first reply buffer.
TEST_F(ReadDirectory, LargeListingIsComplete) {
  const std::string dir = make_dir("d");
  std::set<std::string> names;
  // Each name contains quotes, so every record grows when escaped. 1000 entries are needed to pass
  // the first reply buffer's size.
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "entry \"" + std::to_string(i) + "\"";
    make_file("d/" + name);
    names.insert(name);
  }
  std::set<std::string> got;
  for (const auto& r : Json::parse(read_directory(dir))) got.insert(r.at("name").get<std::string>());
  EXPECT_EQ(got, names);
}

// Root reads everything, so the check runs in a child that has given up root.
TEST_F(ReadDirectory, PermissionDeniedIsReported) {
  const std::string locked = make_dir("locked");
  make_file("locked/inside");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string want = "\"Failed to read directory: Permission denied (os error 13)\"";
  // Without root, some users can still read a mode-000 directory. Then the mode is restored so
  // TearDown can remove it, and the test is skipped.
  if (geteuid() != 0) {
    if (access(locked.c_str(), R_OK) == 0) {
      chmod(locked.c_str(), 0755);
      GTEST_SKIP() << "this user can read a mode-000 directory";
    }
    EXPECT_EQ(read_directory(locked), want);
  } else {
    // mkdtemp creates root_ as 0700. It is opened up so the unprivileged child can get through it
    // to reach "locked".
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipe_fds[0]);
      // Supplementary groups and the gid are dropped before the uid, because once the uid is no
      // longer root the process cannot change them. Exit code 2 or 3 tells the parent which step
      // failed.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      const std::string reply = read_directory(locked);
      const bool written =
          write(pipe_fds[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
      _exit(written ? 0 : 3);
    }
    close(pipe_fds[1]);
    std::string reply;
    char buf[512];
    // The parent closed its write end first, so read returns 0 once the child exits and the loop
    // ends.
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
      reply.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not drop to uid 65534";
    EXPECT_EQ(reply, want);
  }
  // Restores the mode so TearDown's remove_all can enter the directory.
  chmod(locked.c_str(), 0755);
}

// ---- handle_invoke -------------------------------------------------------

struct Outcome {
  // handled is handle_invoke's return value. answered, ok and text record the responder's call,
  // with text set only for a TextReply.
  bool handled = false;
  bool answered = false;
  bool ok = false;
  std::string text;
};

// The Outcome is read right after handle_invoke returns, so a reply must reach the lambda during
// that call to be seen. An unhandled command must leave the responder unanswered.
Outcome call(std::string command, shell::InvokeBody body) {
  Outcome out;
  shell::Invoke inv;
  inv.command = std::move(command);
  inv.body = std::move(body);
  inv.responder = shell::Responder([&out](bool ok, shell::InvokeResult result) {
    out.answered = true;
    out.ok = ok;
    if (const auto* t = std::get_if<shell::TextReply>(&result)) out.text = t->text;
  });
  out.handled = kestrova::handle_invoke(inv);
  if (!out.handled) {
    EXPECT_FALSE(inv.responder.answered());
    EXPECT_FALSE(out.answered);
  }
  return out;
}

using HandleInvoke = TempDir;

TEST_F(HandleInvoke, ReadDirectoryAnswersWithTheListingText) {
  make_file("f", "12");
  set_mtime(path("f"), 5);
  // The extra key must be ignored, and the listing text is passed through as the reply unchanged.
  const Outcome o = call("read_directory", Json{{"path", root_}, {"extra", 1}});
  EXPECT_TRUE(o.handled);
  EXPECT_TRUE(o.answered);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.text, R"([{"name":"f","is_directory":false,"size":2,"time_modified":5}])");

  const Outcome fail = call("read_directory", Json{{"path", path("f")}});
  EXPECT_TRUE(fail.ok);  // a listing failure is a successful answer
  EXPECT_EQ(fail.text, "\"Failed to read directory: Not a directory (os error 20)\"");
}

TEST(HandleInvokeNames, OnlyExactNamesAreRecognised) {
  for (const char* name :
       {"READ_DIRECTORY", "Read_directory", "read_directory ", "Greet", "", "plugin:fs|read_dir"}) {
    // Command names match only exactly: any change of case, a trailing space or a prefixed plugin
    // form is not handled.
    EXPECT_FALSE(call(name, Json{{"path", "/"}, {"name", "x"}}).handled) << name;
  }
}

TEST(HandleInvokeArgs, WrongTypesAreRejectedWithTheirDescription) {
  // Every wrong type for "path" is handled and answered with ok false, and the message names the
  // argument, the command and the type found.
  const std::string pre = "invalid args `path` for command `read_directory`: invalid type: ";
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(5), "integer `5`"},
      {Json(-3), "integer `-3`"},
      {Json(1.5), "floating point `1.5`"},
      {Json(5.0), "floating point `5.0`"},
      {Json(1e20), "floating point `1e20`"},
      {Json(-1.25e-7), "floating point `-1.25e-7`"},
      {Json(0.001), "floating point `0.001`"},
      {Json(true), "boolean `true`"},
      {Json(false), "boolean `false`"},
      {Json(nullptr), "null"},
      {Json::array(), "sequence"},
      {Json::array({"/tmp"}), "sequence"},
      {Json::object(), "map"},
  };
  for (const auto& [value, description] : cases) {
    const Outcome o = call("read_directory", Json{{"path", value}});
    EXPECT_TRUE(o.handled);
    EXPECT_TRUE(o.answered);
    EXPECT_FALSE(o.ok);
    // A whole-number float keeps its ".0" and large or small floats use exponent form, so 5 and
    // 5.0 get different descriptions.
    EXPECT_EQ(o.text, pre + description + ", expected a string") << value.dump();
  }
  EXPECT_EQ(call("greet", Json{{"name", 7}}).text,
            "invalid args `name` for command `greet`: invalid type: integer `7`, expected a string");
}

TEST(HandleInvokeArgs, MissingKeyAndBytesPayload) {
  // An object without the exact key, including the different-case "Path", an array and null all
  // give the same missing-key message.
  for (const Json& body :
       {Json::object(), Json{{"Path", "/"}}, Json{{"name", "/"}}, Json::array(), Json(nullptr)}) {
    const Outcome o = call("read_directory", body);
    EXPECT_TRUE(o.handled);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(
        o.text,
        "invalid args `path` for command `read_directory`: command read_directory missing required key path")
        << body.dump();
  }
  EXPECT_EQ(call("greet", Json::object()).text,
            "invalid args `name` for command `greet`: command greet missing required key name");

  // A raw bytes body is refused with its own message, even when its bytes spell an object.
  const Outcome bytes = call("read_directory", shell::Bytes{'{', '}'});
  EXPECT_TRUE(bytes.handled);
  EXPECT_FALSE(bytes.ok);
  EXPECT_EQ(bytes.text,
            "invalid args `path` for command `read_directory`: command read_directory expected a value for "
            "key path "
            "but the IPC call used a bytes payload");
  EXPECT_EQ(
      call("greet", shell::Bytes{}).text,
      "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call "
      "used a bytes payload");
}

TEST(HandleInvokeGreet, EchoesTheNameUnchanged) {
  // The name is echoed raw, with no JSON escaping, and the extra "path" is ignored. An empty name
  // is accepted and leaves nothing between the comma and the "!".
  const Outcome o = call("greet", Json{{"name", "Ada \"L\" \xc3\xa9"}, {"path", 1}});
  EXPECT_TRUE(o.handled);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.text, "Hello, Ada \"L\" \xc3\xa9! You've been greeted from the Kestrova host.");
  EXPECT_EQ(call("greet", Json{{"name", ""}}).text, "Hello, ! You've been greeted from the Kestrova host.");
}

}  // namespace
