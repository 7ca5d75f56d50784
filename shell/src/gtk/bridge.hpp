// The page's host-call bridge: the script that defines the page-side
// internals, and the host side of one call message.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "gtk/gobject_ptr.hpp"
#include "shell/invoke.hpp"

namespace shell::gtk {

class Runtime;
class Window;

// Name under window.webkit.messageHandlers.
inline constexpr const char* kMessageHandler = "__shell_ipc";

// Defines window.__SHELL_INTERNALS__ (and the host's callback entry) for a
// page of `window_label` / `webview_label`.
std::string internals_script(const std::string& run_key, const std::string& window_label,
                             const std::string& webview_label);

// A successful answer as the page receives it; text that is not valid UTF-8
// has its ill-formed bytes replaced by U+FFFD.
GObjectPtr<JSCValue> reply_value(JSCContext* ctx, const InvokeResult& result);

// One call message [key, command, body, headers, document URL]: checked and
// dispatched; a message without the run key is dropped unanswered.
void handle_call_message(Runtime& rt, Window& window, JSCValue* message,
                         WebKitScriptMessageReply* reply);

}  // namespace shell::gtk
