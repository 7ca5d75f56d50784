#include "gtk/bridge.hpp"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/script_places.hpp"
#include "gtk/runtime.hpp"
#include "gtk/window.hpp"
#include "scripts/internals.js.hpp"
#include "shell/acl.hpp"
#include "shell/utf8.hpp"

namespace shell::gtk {
namespace {

// Where the view's labels go in the internals script, as JSON texts, and
// whether the page may join paths itself, as true or false.
constexpr std::string_view kWindowPlace = "\"@WINDOW@\"";
constexpr std::string_view kWebviewPlace = "\"@WEBVIEW@\"";
constexpr std::string_view kJoinInPagePlace = "\"@JOIN_IN_PAGE@\"";
static_assert(scripts::once_in(scripts::kInternals, kWindowPlace) &&
              scripts::once_in(scripts::kInternals, kWebviewPlace) &&
              scripts::once_in(scripts::kInternals, kJoinInPagePlace));

// Ill-formed bytes become U+FFFD by the one rule of shell/utf8.hpp, as in a
// JSON answer; NUL bytes stay, as a JavaScript string holds them. A valid
// text is moved, not copied.
std::string valid_text(std::string text) {
  if (utf8::valid(text)) return text;
  return utf8::lossy(text);
}

bool same_key(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Answers go back on the main thread, to the socket the call came on; when
// that socket is gone (the web process ended or asked anew), into nothing.
// The call stays pending with the runtime until then, so that the end of
// its page refuses it, and only one of the two ever settles it.
Responder answer_on(Runtime& rt, const std::string& webview_label, std::weak_ptr<channel::FrameSocket> socket,
                    std::uint32_t id) {
  auto settled = std::make_shared<bool>(false);
  auto deliver = [socket = std::move(socket), id, settled](bool ok, InvokeResult result) {
    if (std::exchange(*settled, true)) return;
    auto live = socket.lock();
    if (!live) return;
    Answer answer = encode_result(ok, std::move(result));
    live->send_answer(id, answer.kind, answer.payload);
  };
  Runtime* runtime = &rt;
  const std::uint64_t pending = rt.add_pending_call(
      webview_label, [deliver](const std::string& text) { deliver(false, TextReply{text}); });
  return Responder([runtime, deliver, pending](bool ok, InvokeResult result) {
    if (runtime->on_main_thread()) {
      deliver(ok, std::move(result));
      runtime->settle_pending_call(pending);
      return;
    }
    auto moved = std::make_shared<InvokeResult>(std::move(result));
    runtime->post([runtime, deliver, ok, moved, pending] {
      deliver(ok, std::move(*moved));
      runtime->settle_pending_call(pending);
    });
  });
}

// A keyed call, judged by the document that the view has committed: a page
// that is not the application's own gets nothing, whatever URL its web
// process puts in the frame.
void serve_call(Runtime& rt, Window& window, const std::weak_ptr<channel::FrameSocket>& socket,
                std::uint32_t id, channel::Call framed) {
  Invoke call;
  call.responder = answer_on(rt, window.webview_label(), socket, id);
  call.command = std::move(framed.command);
  if (framed.body_is_bytes) {
    call.body = Bytes(framed.body.begin(), framed.body.end());
  } else {
    Json args = Json::parse(framed.body, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      call.responder.reject("invalid call: the arguments are not a JSON object");
      return;
    }
    call.body = std::move(args);
  }
  if (!framed.headers.empty()) {
    Json parsed = Json::parse(framed.headers, nullptr, false);
    if (parsed.is_object()) {
      for (auto& [name, value] : parsed.items()) {
        if (value.is_string()) call.headers[name] = value.get<std::string>();
      }
    }
  }

  // The labels come from the socket's binding; the origin is that of the
  // document that made the call, as the extension framed it, and local only
  // while the view shows one of the application's documents.
  call.window_label = window.label();
  call.webview_label = window.webview_label();
  CallOrigin origin;
  origin.window_label = call.window_label;
  origin.webview_label = call.webview_label;
  origin.url = std::move(framed.url);
  origin.local = window.committed() == Window::Committed::app && is_app_document(origin.url);

  CheckResult check = check_call(rt.context().acl, call.command, origin);
  if (!check.allowed) {
    call.responder.reject(check.refusal);
    return;
  }
  call.scope = std::move(check.scope);
  rt.dispatch(std::move(call));
}

void handle_call(Runtime& rt, Window& window, const std::weak_ptr<channel::FrameSocket>& socket,
                 const channel::Frame& frame) {
  std::string error;
  std::optional<channel::Call> framed = channel::decode_call(frame.payload, error);
  if (!framed) {
    std::fprintf(stderr, "shell: a malformed call on the channel of window \"%s\": %s\n",
                 window.label().c_str(), error.c_str());
    if (auto live = socket.lock())
      live->send_answer(frame.id, channel::FrameKind::refusal, "invalid call: " + error);
    return;
  }
  // A call without the run key is dropped unanswered.
  if (!same_key(framed->key, rt.run_key())) return;
  window.after_first_commit([&rt, &window, socket, id = frame.id, call = std::move(*framed)]() mutable {
    serve_call(rt, window, socket, id, std::move(call));
  });
}

}  // namespace

Answer encode_result(bool ok, InvokeResult result) {
  using channel::FrameKind;
  if (!ok) {
    auto* text = std::get_if<TextReply>(&result);
    return {FrameKind::refusal, text ? valid_text(std::move(text->text)) : std::string()};
  }
  if (auto* json = std::get_if<Json>(&result)) {
    return {FrameKind::json, json->dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
  if (auto* text = std::get_if<TextReply>(&result))
    return {FrameKind::text, valid_text(std::move(text->text))};
  const Bytes& bytes = std::get<Bytes>(result);
  return {FrameKind::bytes, std::string(bytes.begin(), bytes.end())};
}

std::string internals_script(const Acl& acl, const std::string& window_label,
                             const std::string& webview_label) {
  // The internals go into the application's own documents only, so their
  // calls are judged as local ones, whatever the document's path.
  CallOrigin own;
  own.window_label = window_label;
  own.webview_label = webview_label;
  own.local = true;
  own.url = std::string(kAppOrigin) + "/";
  const bool join_in_page = check_call(acl, "plugin:path|join", own).allowed;
  std::string script =
      scripts::filled(scripts::kInternals, kJoinInPagePlace, join_in_page ? "true" : "false");
  script = scripts::filled(script, kWindowPlace, Json(window_label).dump());
  return scripts::filled(script, kWebviewPlace, Json(webview_label).dump());
}

std::shared_ptr<channel::FrameSocket> answer_channel_request(Runtime& rt, Window& window,
                                                             WebKitUserMessage* message) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::fprintf(stderr, "shell: no channel for window \"%s\": %s\n", window.label().c_str(),
                 std::strerror(errno));
    webkit_user_message_send_reply(message, webkit_user_message_new(channel::kChannelMessage, nullptr));
    return nullptr;
  }
  UniqueFd host_end(pair[0]);
  UniqueFd page_end(pair[1]);
  // Room for a large call or answer in flight without a round of the loop.
  int buffer = 4 << 20;
  setsockopt(host_end.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(page_end.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);

  auto holder = std::make_shared<std::weak_ptr<channel::FrameSocket>>();
  Runtime* runtime = &rt;
  Window* owner = &window;
  auto socket = std::make_shared<channel::FrameSocket>(
      std::move(host_end),
      [runtime, owner, holder](const channel::Frame& frame, UniqueFd) {
        // The web process sends calls only; an answer-shaped frame is ignored.
        if (frame.kind == channel::FrameKind::call) handle_call(*runtime, *owner, *holder, frame);
      },
      [owner, holder](const std::string&) { owner->channel_closed(holder->lock().get()); });
  *holder = socket;

  auto fds = GObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
  ErrorSlot error;
  g_unix_fd_list_append(fds.get(), page_end.get(), error.out());
  if (error) {
    std::fprintf(stderr, "shell: no channel for window \"%s\": %s\n", window.label().c_str(),
                 error.message());
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(channel::kChannelMessage, nullptr, fds.get()));
  return socket;
}

}  // namespace shell::gtk
