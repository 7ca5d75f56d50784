/*
 * Tests the ACL that kestrova::main_window_acl builds for a host, and check_call, which decides
 * each command against an Acl for a given call origin. The table tests pin every granted plugin
 * command, its single main-window, local-only entry and its scope number. The scope tests pin what
 * those numbers and the global opener scope hold. The check tests run commands from a local main
 * page, a remote page and another window, then build an Acl by hand to exercise denials, label
 * patterns, remote URL patterns and scope merging.
 */
#include "shell/acl.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "permissions.hpp"

namespace {

using shell::Json;

const std::string kHost = "www.example.test";

// A local page in the window and webview labelled main; remote_page differs only in being
// non-local with an outside URL.
shell::CallOrigin main_page() { return {"main", "main", true, "app://localhost/"}; }

shell::CallOrigin remote_page() { return {"main", "main", false, "https://elsewhere.test/"}; }

TEST(MainWindowAcl, AllowedTableHoldsExactlyTheGrantedCommands) {
  // clang-format off
  const std::map<std::string, std::vector<std::string>> expected = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version"}},
      {"cli", {"cli_matches"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"read_dir"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"os", {"locale"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "scene_identifier", "theme", "title", "set_icon",
        "set_theme", "set_title"}},
  };
  // clang-format on
  const std::map<std::string, std::size_t> per_service = {
      {"app", 8},  {"cli", 1},       {"dialog", 3}, {"event", 4},   {"fs", 1},
      {"http", 5}, {"image", 5},     {"menu", 22},  {"opener", 2},  {"os", 1},
      {"path", 8}, {"resources", 1}, {"tray", 12},  {"webview", 4}, {"window", 31},
  };
  // Maps each scoped command to the command_scopes key its entry must carry; commands absent here
  // must have no scope.
  const std::map<std::string, unsigned> scoped = {
      {"plugin:fs|read_dir", 1},     {"plugin:http|fetch", 2},           {"plugin:http|fetch_cancel", 3},
      {"plugin:http|fetch_send", 4}, {"plugin:http|fetch_read_body", 5}, {"plugin:http|fetch_cancel_body", 6},
  };

  const shell::Acl acl = kestrova::main_window_acl(kHost);
  std::set<std::string> names;
  for (const auto& [service, commands] : expected) {
    // Checks each service's list against its stated count, so a name dropped or added by mistake
    // fails here as well as in the set comparison.
    EXPECT_EQ(commands.size(), per_service.at(service)) << service;
    // Names take the form "plugin:<service>|<command>", e.g. "plugin:fs|read_dir".
    for (const auto& c : commands) names.insert(std::string("plugin:").append(service).append("|").append(c));
  }
  // 8+1+3+4+1+5+5+22+2+1+8+1+12+4+31 = 108, so a name repeated within one list would shrink the
  // set below that.
  ASSERT_EQ(names.size(), 108u);
  std::set<std::string> actual;
  for (const auto& [name, entries] : acl.allowed) actual.insert(name);
  // Set equality means the ACL grants exactly these commands, none more and none fewer.
  EXPECT_EQ(actual, names);

  for (const auto& [name, entries] : acl.allowed) {
    SCOPED_TRACE(name);
    // Every granted command has a single entry, limited to the main window label, with no webview
    // labels, for local pages only.
    ASSERT_EQ(entries.size(), 1u);
    const shell::ResolvedEntry& e = entries[0];
    EXPECT_EQ(e.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(e.webviews.empty());
    EXPECT_TRUE(e.local);
    if (auto it = scoped.find(name); it != scoped.end()) {
      EXPECT_EQ(e.scope, it->second);
    } else {
      // EXPECT_FALSE on the optional scope passes only when it holds no value.
      EXPECT_FALSE(e.scope);
    }
  }
  EXPECT_TRUE(acl.denied.empty());
}

TEST(MainWindowAcl, Scopes) {
  const shell::Acl acl = kestrova::main_window_acl(kHost);
  // One scope number per scoped command: 1 for read_dir, and 2 to 6 for the five http commands.
  ASSERT_EQ(acl.command_scopes.size(), 6u);
  EXPECT_EQ(acl.command_scopes.at(1).allow, (std::vector<Json>{Json{{"path", "**/*"}}}));
  for (unsigned n = 2; n <= 6; ++n) {
    EXPECT_EQ(acl.command_scopes.at(n).allow,
              (std::vector<Json>{Json{{"url", "https://www.example.test/*"}}}))
        << n;
  }
  for (const auto& [n, s] : acl.command_scopes) EXPECT_TRUE(s.deny.empty()) << n;

  // global_scopes is keyed by service name, and only opener has one.
  ASSERT_EQ(acl.global_scopes.size(), 1u);
  const shell::ScopeEntries& opener = acl.global_scopes.at("opener");
  const std::vector<Json> urls = {Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                  Json{{"url", "http://*"}}, Json{{"url", "https://*"}}};
  EXPECT_EQ(opener.allow, urls);
  EXPECT_TRUE(opener.deny.empty());
}

TEST(CheckCall, MainWindowGrants) {
  const shell::Acl acl = kestrova::main_window_acl(kHost);
  struct Case {
    const char* command;
    bool allowed;
  };
  // Plugin commands need a grant. A name with an extra "|x" or no "|" is refused. Names without
  // the "plugin:" prefix are the application's own and pass from a local page, even unknown ones.
  const Case cases[] = {
      {"plugin:window|set_title", true},
      {"plugin:window|theme", true},
      {"plugin:window|close", false},
      {"plugin:os|locale", true},
      {"plugin:os|hostname", false},
      {"plugin:os|platform", false},
      {"plugin:fs|read_dir", true},
      {"plugin:fs|read_file", false},
      {"plugin:fs|write_file", false},
      {"plugin:dialog|message", true},
      {"plugin:app|shell_version", true},
      {"plugin:nosuch|thing", false},  // refused before any service lookup
      {"plugin:window|set_title|x", false},
      {"plugin:window", false},
      {"read_directory", true},
      {"greet", true},
      {"no_such_command", true},  // the dispatcher answers "not found"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    shell::CheckResult r = shell::check_call(acl, c.command, main_page());
    EXPECT_EQ(r.allowed, c.allowed);
    // The refusal is empty when the call is allowed, and otherwise exactly "Command <name> not
    // allowed by ACL".
    EXPECT_EQ(r.refusal, c.allowed ? "" : "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

TEST(CheckCall, OnlyLocalPagesOfTheMainWindow) {
  const shell::Acl acl = kestrova::main_window_acl(kHost);
  // From a non-local page even the application's own commands are refused, since their free pass
  // holds only for local pages.
  for (const char* command : {"plugin:window|set_title", "read_directory", "greet"}) {
    shell::CheckResult r = shell::check_call(acl, command, remote_page());
    EXPECT_FALSE(r.allowed) << command;
    EXPECT_EQ(r.refusal, "Command " + std::string(command) + " not allowed by ACL");
  }
  shell::CallOrigin other = main_page();
  // The chained assignment relabels both window and webview to "settings", so the main-only grant
  // no longer matches.
  other.window_label = other.webview_label = "settings";
  EXPECT_FALSE(shell::check_call(acl, "plugin:window|set_title", other).allowed);
  // Own commands need no grant from a local page, whichever window.
  EXPECT_TRUE(shell::check_call(acl, "read_directory", other).allowed);
}

TEST(CheckCall, GrantedCallsCarryTheirScopes) {
  const shell::Acl acl = kestrova::main_window_acl(kHost);
  // The scope number in the matched entry is resolved into the allow and deny JSON lists of
  // command_scopes.
  shell::CheckResult fs = shell::check_call(acl, "plugin:fs|read_dir", main_page());
  ASSERT_TRUE(fs.allowed);
  EXPECT_EQ(fs.scope.allow, (std::vector<Json>{Json{{"path", "**/*"}}}));
  EXPECT_TRUE(fs.scope.deny.empty());

  shell::CheckResult fetch = shell::check_call(acl, "plugin:http|fetch", main_page());
  ASSERT_TRUE(fetch.allowed);
  EXPECT_EQ(fetch.scope.allow, (std::vector<Json>{Json{{"url", "https://www.example.test/*"}}}));

  // open_url has no command scope, so its four entries come from global_scopes["opener"], in that
  // order.
  shell::CheckResult open = shell::check_call(acl, "plugin:opener|open_url", main_page());
  ASSERT_TRUE(open.allowed);
  ASSERT_EQ(open.scope.allow.size(), 4u);
  EXPECT_EQ(open.scope.allow[0], (Json{{"url", "mailto:*"}}));
  EXPECT_EQ(open.scope.allow[3], (Json{{"url", "https://*"}}));

  for (const char* unscoped : {"plugin:window|set_title", "read_directory"}) {
    shell::CheckResult r = shell::check_call(acl, unscoped, main_page());
    EXPECT_TRUE(r.scope.allow.empty() && r.scope.deny.empty()) << unscoped;
  }
}

// The check itself, on tables the main window does not have.
TEST(CheckCall, DeniedEntriesAndPatterns) {
  shell::Acl acl;
  // Builds an entry from window and webview label lists and an optional scope number; local is
  // left at the ResolvedEntry default.
  auto local = [](std::vector<std::string> windows, std::vector<std::string> webviews,
                  std::optional<unsigned> scope = {}) {
    shell::ResolvedEntry e;
    e.windows = std::move(windows);
    e.webviews = std::move(webviews);
    e.scope = scope;
    return e;
  };
  shell::ResolvedEntry remote;
  remote.local = false;
  remote.windows = {"*"};
  // This entry matches any window label through "*", but only pages whose URL fits the pattern.
  remote.remote_url_pattern = "https://docs.example.test/*";

  // From main_page all three entries match: "ma*" by pattern, the second through its webview
  // label, the third by name. Together they gather scopes 1, 1 and 2.
  acl.allowed["plugin:a|x"] = {local({"ma*"}, {}, 1), local({"other"}, {"main"}, 1), local({"main"}, {}, 2)};
  acl.allowed["plugin:a|y"] = {local({"main"}, {})};
  acl.denied["plugin:a|y"] = {local({"nowhere"}, {})};  // denial ignores the labels
  acl.allowed["plugin:a|z"] = {local({"main"}, {}), remote};
  acl.denied["plugin:a|z"] = {[] {
    shell::ResolvedEntry e;
    e.local = false;
    e.remote_url_pattern = "https://evil.test/*";
    return e;
  }()};
  acl.denied["greet"] = {local({"main"}, {})};
  // Scope 1 contributes an allow and scope 2 a deny; the global scope of service "a" joins every
  // "plugin:a|" command.
  acl.command_scopes[1].allow = {Json{{"n", 1}}};
  acl.command_scopes[2].deny = {Json{{"n", 2}}};
  acl.global_scopes["a"].allow = {Json{{"global", true}}};

  shell::CheckResult x = shell::check_call(acl, "plugin:a|x", main_page());
  ASSERT_TRUE(x.allowed);
  // Scope 1 matched twice but is carried once; command scopes before global.
  EXPECT_EQ(x.scope.allow, (std::vector<Json>{Json{{"n", 1}}, Json{{"global", true}}}));
  // The deny list comes only from scope 2, and the global scope adds none.
  EXPECT_EQ(x.scope.deny, (std::vector<Json>{Json{{"n", 2}}}));

  EXPECT_FALSE(shell::check_call(acl, "plugin:a|y", main_page()).allowed);
  // The remote-pattern denial on z does not touch a local page, so the local grant stands.
  EXPECT_TRUE(shell::check_call(acl, "plugin:a|z", main_page()).allowed);

  shell::CallOrigin docs = remote_page();
  docs.url = "https://docs.example.test/guide";
  // The docs page fits the remote entry's pattern, while x has only local entries and is refused
  // there.
  EXPECT_TRUE(shell::check_call(acl, "plugin:a|z", docs).allowed);
  EXPECT_FALSE(shell::check_call(acl, "plugin:a|x", docs).allowed);
  shell::CallOrigin evil = remote_page();
  evil.url = "https://evil.test/page";
  // evil.test fits neither allowed pattern and is also named by the denial.
  EXPECT_FALSE(shell::check_call(acl, "plugin:a|z", evil).allowed);

  // A denial holds even for the application's own commands.
  EXPECT_FALSE(shell::check_call(acl, "greet", main_page()).allowed);
  // read_directory has no denial, so the free pass for the application's own commands still holds
  // beside the denied greet.
  EXPECT_TRUE(shell::check_call(acl, "read_directory", main_page()).allowed);
}

}  // namespace
