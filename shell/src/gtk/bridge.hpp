// The page's host-call bridge: the script that defines the page-side
// internals, and the host end of a page's call channel.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "channel/frame_socket.hpp"
#include "shell/acl.hpp"
#include "shell/invoke.hpp"

namespace shell::gtk {

class Runtime;
class Window;

// Defines window.__SHELL_INTERNALS__ (and the host's callback entry) for a
// page of `window_label` / `webview_label`, on the channel object that the
// extension gives only to the application's own documents. It tells the
// page API whether those documents are granted plugin:path|join, which the
// page may then answer with the host's own rule.
std::string internals_script(const Acl& acl, const std::string& window_label,
                             const std::string& webview_label);

// An answer as it goes into its frame. Text that is not valid UTF-8 has its
// ill-formed bytes replaced by U+FFFD (JavaScriptCore would drop the whole
// text); NUL bytes stay. A refusal is `ok` false with the text in a TextReply.
struct Answer {
  channel::FrameKind kind;
  std::string payload;
};
Answer encode_result(bool ok, InvokeResult result);

// Answers the extension's request: one end of a new socketpair goes back in
// the reply, the other is bound to `window`, whose labels and permission
// set every call on it is judged by. Returns the host end, or null when no
// socket could be made (the reply then carries none).
std::shared_ptr<channel::FrameSocket> answer_channel_request(Runtime& rt, Window& window,
                                                             WebKitUserMessage* message);

}  // namespace shell::gtk
