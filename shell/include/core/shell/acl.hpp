// The resolved permission set of the application's windows and the check that
// every page call goes through before it is served.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invoke.hpp"

namespace shell {

struct ResolvedEntry {
  std::optional<unsigned> scope;      // key of Acl::command_scopes
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  bool local = true;                  // local pages, or remote with url_pattern
  std::string remote_url_pattern;
};

struct ScopeEntries {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct Acl {
  std::map<std::string, std::vector<ResolvedEntry>> allowed;  // "plugin:window|set_title"
  std::map<std::string, std::vector<ResolvedEntry>> denied;
  std::map<unsigned, ScopeEntries> command_scopes;
  std::map<std::string, ScopeEntries> global_scopes;  // by service name
};

// Who is calling.
struct CallOrigin {
  std::string window_label;
  std::string webview_label;
  bool local = true;  // the page is one of the application's own
  std::string url;    // the page's URL
};

// A platform command name split into service and command.
struct ServiceCommand {
  std::string service;
  std::string command;
};
// "plugin:os|locale" -> {os, locale}; anything not starting "plugin:" -> nothing.
std::optional<ServiceCommand> parse_service_command(std::string_view name);

struct CheckResult {
  bool allowed = false;
  std::string refusal;  // set when not allowed
  CallScope scope;      // the entries the granted call carries to its service
};

// The per-call check (the run key is checked by the bridge before this).
CheckResult check_call(const Acl& acl, std::string_view command, const CallOrigin& origin);

// Glob over a whole text: "*" any run of characters, "**" likewise, "?" one.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell
