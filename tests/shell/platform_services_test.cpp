/*
 * Tests the os, fs, opener and dialog services through the harness's call helper. The os service
 * is checked for the fixed values in its init script, its arch answer and a locale read from the
 * environment. read_dir is checked for entry kinds, repaired ill-formed names and exact refusal
 * texts. Further tests cover shared wording for bad arguments, the opener's URL scope and
 * control-character checks, and reveal errors about the item itself.
 */
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "service_harness.hpp"
#include "shell/services.hpp"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;
using namespace shell::services;

// The single init script must hold each fixed key/value pair as JSON text, with arch matching
// uname's machine field.
TEST(OsService, InitScriptCarriesTheFixedValues) {
  auto os = os_service();
  auto scripts = os->init_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  struct utsname u {};
  ASSERT_EQ(uname(&u), 0);
  for (const std::string& part :
       {std::string("\"os_type\":\"linux\""), std::string("\"platform\":\"linux\""),
        std::string("\"family\":\"unix\""), std::string("\"eol\":\"\\n\""),
        std::string("\"exe_extension\":\"\""), "\"arch\":\"" + std::string(u.machine) + "\""})
    EXPECT_NE(scripts[0].find(part), std::string::npos) << part << " in " << scripts[0];
  // The script must not carry an empty version string.
  EXPECT_EQ(scripts[0].find("\"version\":\"\""), std::string::npos);

  auto arch = call(*os, "arch", Json::object());
  EXPECT_EQ(arch.json(), u.machine);
  Invoke unknown;
  // handle returns false for a command the service does not own.
  EXPECT_FALSE(os->handle("uptime", unknown));
}

TEST(OsService, LocaleIsTheFirstPreferredLanguage) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names)
    saved[name] = g_getenv(name) ? std::optional<std::string>(g_getenv(name)) : std::nullopt;
  struct Case {
    std::map<std::string, std::string> env;
    Json want;
  } cases[] = {
      {{{"LANGUAGE", "fr_FR:en"}, {"LANG", "en_US.UTF-8"}}, "fr-FR"},
      {{{"LANG", "sr_RS@latin"}}, "sr-Latn-RS"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "nl_NL.UTF-8"}}, "nl-NL"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}, nullptr},
      {{}, nullptr},
  };
  auto os = os_service();
  for (const auto& c : cases) {
    // All four variables are cleared before each case, so no case sees values left by the one
    // before.
    for (const char* name : names) g_unsetenv(name);
    for (const auto& [name, value] : c.env) g_setenv(name.c_str(), value.c_str(), TRUE);
    auto locale = call(*os, "locale", Json::object());
    EXPECT_TRUE(locale.ok);
    EXPECT_EQ(locale.json(), c.want) << ::testing::PrintToString(c.env);
  }
  // Puts back each variable as it was, unsetting the ones that were unset before.
  for (const auto& [name, value] : saved) {
    if (value) {
      g_setenv(name.c_str(), value->c_str(), TRUE);
    } else {
      g_unsetenv(name.c_str());
    }
  }
}

class FsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "sub");
    std::ofstream(dir_ / "file.txt") << "x";
    fs::create_symlink(dir_ / "file.txt", dir_ / "link");
  }
  ScratchDir dir_;
  CallScope scope_{{{{"path", "**/*"}}}, {}};
};

// Three entries, each with a flag set to its kind; the symlink is reported as a symlink, not as
// the file it points to.
TEST_F(FsServiceTest, ReadDirListsEntriesWithTheirKinds) {
  auto service = fs_service();
  auto r = call(*service, "read_dir", Json{{"path", dir_.path()}}, scope_);
  ASSERT_TRUE(r.ok) << r.text();
  std::map<std::string, Json> by_name;
  for (const auto& e : r.json()) by_name[e["name"]] = e;
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["sub"],
            (Json{{"name", "sub"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
  EXPECT_EQ(by_name["file.txt"],
            (Json{{"name", "file.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}}));
  EXPECT_EQ(by_name["link"],
            (Json{{"name", "link"}, {"isDirectory", false}, {"isFile", false}, {"isSymlink", true}}));
}

// One U+FFFD for each maximal subpart of an ill-formed name, as the listing
// and every text answer give them.
TEST_F(FsServiceTest, IllFormedNamesAreRepairedByMaximalSubpart) {
  // A separate folder, so the listing holds only these four names.
  ScratchDir dir;
  for (const char* name : {"a\xE2\x82"
                           "A",
                           "b\xF0\x9F\x98"
                           "A",
                           "c\xC0\xAF", "d\xFF"}) {
    std::ofstream(dir / name) << "x";
  }
  auto r = call(*fs_service(), "read_dir", Json{{"path", dir.path()}}, scope_);
  ASSERT_TRUE(r.ok) << r.text();
  std::set<std::string> names;
  for (const auto& e : r.json()) names.insert(e["name"].get<std::string>());
  // The expected set shows how many U+FFFD each name gets, for example two for the name starting
  // with c.
  EXPECT_EQ(names, (std::set<std::string>{"a\uFFFDA", "b\uFFFDA", "c\uFFFD\uFFFD", "d\uFFFD"}));
}

TEST_F(FsServiceTest, RefusalsAndFailures) {
  auto service = fs_service();
  CallScope denied = scope_;
  // A deny rule for the subfolder, added on top of the allow-all scope.
  denied.deny.push_back({{"path", dir_.path() + "/sub"}});
  fs::create_directory(fs::path(dir_.path()) / "outside");
  // sub/out is a symlink to a sibling of sub, so a path under sub can lead the kernel out of the
  // narrow scope.
  fs::create_directory_symlink(fs::path(dir_.path()) / "outside", fs::path(dir_.path()) / "sub" / "out");
  CallScope narrow{{{{"path", dir_.path() + "/sub"}}, {{"path", dir_.path() + "/sub/**"}}}, {}};
  // Checks that the narrow scope admits sub itself, so the refusals below come from where the path
  // leads.
  ASSERT_TRUE(call(*service, "read_dir", Json{{"path", dir_.path() + "/sub"}}, narrow).ok);
  struct Case {
    Json args;
    CallScope scope;
    std::string text;
  } cases[] = {
      {{{"path", dir_.path() + "/sub"}}, denied, "forbidden path: " + dir_.path() + "/sub"},
      {{{"path", dir_.path() + "/./sub/"}}, denied, "forbidden path: " + dir_.path() + "/./sub/"},
      {{{"path", dir_.path()}}, CallScope{}, "forbidden path: " + dir_.path()},
      {{{"path", "relative"}}, scope_, "path must be absolute: relative"},
      {{{"path", dir_.path() + "/missing"}},
       scope_,
       "failed to read directory " + dir_.path() + "/missing: No such file or directory"},
      {Json::object(), scope_,
       "invalid args `path` for command `read_dir`: command read_dir missing required key path"},
      {{{"path", dir_.path() + std::string("/sub\0/..", 6)}},
       scope_,
       "failed to read directory " + dir_.path() + std::string("/sub\0/..", 6) +
           ": file name contained an unexpected NUL byte"},
      // A narrower scope holds for the folder the kernel opens: sub/out
      // leads to a sibling of sub, and sub/out/.. to their parent.
      {{{"path", dir_.path() + "/sub/out"}}, narrow, "forbidden path: " + dir_.path() + "/sub/out"},
      {{{"path", dir_.path() + "/sub/out/.."}}, narrow, "forbidden path: " + dir_.path() + "/sub/out/.."},
  };
  // Each case must be refused with exactly its text, whether the path is out of scope, not
  // absolute, missing or holds a NUL.
  for (const auto& c : cases) {
    auto r = call(*service, "read_dir", c.args, c.scope);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text(), c.text);
  }
  Invoke other;
  // read_file is not a command this service handles.
  EXPECT_FALSE(service->handle("read_file", other));
}

// The registered services refuse a bad argument in the built-in services'
// words (see the runtime's tests), before anything is shown or opened.
TEST(PlatformServices, BadArgumentsAreRefusedInOneWording) {
  auto fs = fs_service();
  auto opener = opener_service();
  auto dialog = dialog_service();
  struct Case {
    Service& service;
    const char* command;
    Json args;
    const char* text;
  } cases[] = {
      {*fs, "read_dir", {{"path", 5}}, "invalid args `path` for command `read_dir`: expected a string"},
      {*opener, "open_url", {{"url", 5}}, "invalid args `url` for command `open_url`: expected a string"},
      {*opener, "open_url", Json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {*dialog,
       "message",
       {{"message", 5}},
       "invalid args `message` for command `message`: expected a string"},
      {*dialog,
       "message",
       {{"message", "m"}, {"kind", "loud"}},
       "invalid args `kind` for command `message`: expected info, warning or error"},
  };
  // Every service gives the same "invalid args `key` for command `name`: ..." wording for a wrong
  // type, a missing key or a value outside its set.
  for (auto& c : cases) {
    auto r = call(c.service, c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.text(), c.text) << c.command << " " << c.args.dump();
  }
}

TEST(OpenerService, UrlsOutsideItsScopeAreRefused) {
  auto opener = opener_service();
  CallScope defaults;
  // Allows only mailto, tel, http and https URLs.
  for (const char* p : {"mailto:*", "tel:*", "http://*", "https://*"}) defaults.allow.push_back({{"url", p}});
  // URLs with any other scheme are refused with the same text.
  for (const char* url : {"file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)"}) {
    auto r = call(*opener, "open_url", Json{{"url", url}}, defaults);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text(), std::string("Not allowed to open url ") + url);
  }
  CallScope denied = defaults;
  denied.deny.push_back({{"url", "https://evil.example/*"}});
  // A deny rule wins over an allow rule that also matches.
  auto r = call(*opener, "open_url", Json{{"url", "https://evil.example/x"}}, denied);
  EXPECT_EQ(r.text(), "Not allowed to open url https://evil.example/x");
  // reveal_item_in_dir asks for an absolute path.
  auto relative = call(*opener, "reveal_item_in_dir", Json{{"path", "x/y"}}, defaults);
  EXPECT_EQ(relative.text(), "path must be absolute: x/y");
  // GLib would open the text before a NUL; a URL with any control character
  // is refused whole.
  const std::pair<std::string, std::string> controls[] = {
      {"https://example.com/" + std::string(1, '\0') + "file:///etc/passwd",
       "https://example.com/\\u0000file:///etc/passwd"},
      {"https://example.com/\nx", "https://example.com/\\u000Ax"},
      {"https://example.com/\x7F", "https://example.com/\\u007F"},
  };
  for (const auto& [url, shown] : controls) {
    auto refused = call(*opener, "open_url", Json{{"url", url}}, defaults);
    EXPECT_FALSE(refused.ok) << shown;
    EXPECT_EQ(refused.text(), "Not allowed to open url " + shown + ": the url holds a control character");
  }
  // An in-scope URL with a named application is still refused, since that option is not supported.
  auto with = call(*opener, "open_url", Json{{"url", "https://example.com/"}, {"with", "xterm"}}, defaults);
  EXPECT_EQ(with.text(),
            "invalid args `with` for command `open_url`: opening with a named application is not supported");
}

TEST(OpenerService, RevealRefusesWhatNamesNoItem) {
  auto opener = opener_service();
  ScratchDir dir;
  std::ofstream(dir.path() + "/file.txt") << "x";
  const std::string file = dir.path() + "/file.txt";
  struct Case {
    Json args;
    std::string text;
  } cases[] = {
      // Its "folder" would be the file itself.
      {{{"path", file + "/"}}, "cannot reveal " + file + "/: Not a directory"},
      {{{"paths", {dir.path() + "/missing"}}},
       "cannot reveal " + dir.path() + "/missing: No such file or directory"},
      {{{"path", file + std::string("\0x", 2)}},
       "cannot reveal " + file + std::string("\0x", 2) + ": file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    // Each refusal names the item and the reason the system gave for it.
    auto r = call(*opener, "reveal_item_in_dir", c.args, CallScope{});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text(), c.text);
  }
}

}  // namespace
}  // namespace shell::testing
