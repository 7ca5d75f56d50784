#include "gtk/bridge.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gtk/runtime.hpp"
#include "gtk/window.hpp"
#include "shell/acl.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kInternals = R"JS((() => {
  "use strict";
  const key = @KEY@;
  // The document this script was injected into; calls are judged by it, not
  // by whatever the web view shows when the message arrives.
  const documentUrl = String(location.href);
  const handler = window.webkit.messageHandlers[@HANDLER@];
  const post = handler.postMessage.bind(handler);
  const callbacks = new Map();
  let nextCallback = 1;
  const refusalText = (e) =>
    e !== null && typeof e === "object" && typeof e.message === "string" ? e.message : String(e);
  const internals = {
    invoke(cmd, args = {}, options) {
      let body;
      if (args instanceof ArrayBuffer) body = new Uint8Array(args);
      else if (ArrayBuffer.isView(args)) body = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      else if (Array.isArray(args)) body = Uint8Array.from(args);
      else {
        try { body = JSON.stringify(args ?? {}); } catch (e) { return Promise.reject(e); }
      }
      const headers = options && options.headers ? JSON.stringify(options.headers) : null;
      return post([key, String(cmd), body, headers, documentUrl]).catch((e) => { throw refusalText(e); });
    },
    transformCallback(callback, once = false) {
      const id = nextCallback++;
      callbacks.set(id, once ? (payload) => { callbacks.delete(id); return callback(payload); } : callback);
      return id;
    },
    unregisterCallback(id) { callbacks.delete(id); },
    metadata: { windowLabel: @WINDOW@, webviewLabel: @WEBVIEW@ },
    path: { sep: "/", delimiter: ":" },
  };
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: internals, enumerable: false });
  Object.defineProperty(window, "__SHELL_CALLBACK__", {
    value: (id, payload) => { const cb = callbacks.get(id); if (cb) cb(payload); },
    enumerable: false,
  });
})();
)JS";

void replace_all(std::string& text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The WebKit reply handle, shared by the copies of the responder's sink, with
// the JavaScript context of the message: the answer must be made in it (a
// large value made in another context breaks WebKit's serialisation).
class ReplyHandle {
 public:
  ReplyHandle(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::retain(context)) {}
  WebKitScriptMessageReply* get() const { return reply_.get(); }
  JSCContext* context() const { return context_.get(); }
  // True once: a call refused when its page went is not answered again.
  bool settle() { return !std::exchange(settled_, true); }

 private:
  RefPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
  GObjectPtr<JSCContext> context_;
  bool settled_ = false;
};

// Whether `text` is UTF-8 apart from its NUL bytes, which GLib's check
// refuses but a JavaScript string holds like any other character.
bool is_utf8(const std::string& text) {
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    if (!g_utf8_validate(text.data() + at, static_cast<gssize>(end - at), nullptr)) return false;
    at = end + 1;
  }
  return true;
}

// Ill-formed bytes become U+FFFD; NUL bytes stay.
std::string valid_text(const std::string& text) {
  if (is_utf8(text)) return text;
  std::string out;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    GCharPtr valid(g_utf8_make_valid(text.data() + at, static_cast<gssize>(end - at)));
    out += valid.get();
    if (end < text.size()) out.push_back('\0');
    at = end + 1;
  }
  return out;
}

// JavaScriptCore turns text that is not valid UTF-8 into an empty string, so
// it is made valid first; the length is passed so a NUL does not end it.
GObjectPtr<JSCValue> js_text(JSCContext* ctx, const std::string& text) {
  std::string valid = valid_text(text);
  GBytesPtr bytes(g_bytes_new(valid.data(), valid.size()));
  return GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(ctx, bytes.get()));
}

// WebKit's error reply is a C string: a NUL in it shows as "\u0000" so the
// text after it is not lost.
std::string error_text(const std::string& text) {
  std::string out = valid_text(text);
  for (std::size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at + 6)) {
    out.replace(at, 1, "\\u0000");
  }
  return out;
}

GObjectPtr<JSCValue> json_to_js(JSCContext* ctx, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return GObjectPtr<JSCValue>::adopt(jsc_value_new_null(ctx));
    case Json::value_t::boolean:
      return GObjectPtr<JSCValue>::adopt(jsc_value_new_boolean(ctx, value.get<bool>()));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return GObjectPtr<JSCValue>::adopt(jsc_value_new_number(ctx, value.get<double>()));
    case Json::value_t::string:
      return js_text(ctx, value.get_ref<const std::string&>());
    default: {
      std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(ctx, text.c_str()));
    }
  }
}

// A byte reply goes back as an array of numbers: WebKitGTK turns a typed
// array in a script message reply into a plain object of its elements.
GObjectPtr<JSCValue> bytes_to_js(JSCContext* ctx, const Bytes& bytes) {
  GPtrArray* elements = g_ptr_array_new_full(static_cast<guint>(bytes.size()), g_object_unref);
  for (std::uint8_t byte : bytes) g_ptr_array_add(elements, jsc_value_new_number(ctx, byte));
  auto array = GObjectPtr<JSCValue>::adopt(jsc_value_new_array_from_garray(ctx, elements));
  g_ptr_array_unref(elements);
  return array;
}

void send_reply(ReplyHandle& handle, bool ok, InvokeResult result) {
  if (!handle.settle()) return;
  WebKitScriptMessageReply* reply = handle.get();
  if (!ok) {
    const auto* text = std::get_if<TextReply>(&result);
    webkit_script_message_reply_return_error_message(reply, text ? error_text(text->text).c_str() : "");
    return;
  }
  GObjectPtr<JSCValue> value = reply_value(handle.context(), result);
  webkit_script_message_reply_return_value(reply, value.get());
}

GObjectPtr<JSCValue> element(JSCValue* array, unsigned index) {
  return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property_at_index(array, index));
}

// The whole text with its length: a NUL inside is kept, not taken as the end.
std::string js_string(JSCValue* value) {
  GBytesPtr text(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const char* data = text ? static_cast<const char*>(g_bytes_get_data(text.get(), &size)) : nullptr;
  return data ? std::string(data, size) : std::string();
}

// WebKitGTK hands a typed array posted by the page to the handler as a plain
// object of its elements keyed "0", "1", ...; nothing else the page posts in
// the body's place is an object.
std::optional<Bytes> indexed_bytes(JSCValue* value) {
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return std::nullopt;
  std::unique_ptr<char*, decltype(&g_strfreev)> names(jsc_value_object_enumerate_properties(value), &g_strfreev);
  std::size_t count = names ? g_strv_length(names.get()) : 0;
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string index = std::to_string(i);
    if (!jsc_value_object_has_property(value, index.c_str())) return std::nullopt;
    auto element = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, index.c_str()));
    if (!jsc_value_is_number(element.get())) return std::nullopt;
    double number = jsc_value_to_double(element.get());
    if (!(number >= 0 && number <= 255) || number != static_cast<double>(static_cast<int>(number))) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(number);
  }
  return bytes;
}

bool same_key(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

GObjectPtr<JSCValue> reply_value(JSCContext* ctx, const InvokeResult& result) {
  if (const auto* json = std::get_if<Json>(&result)) return json_to_js(ctx, *json);
  if (const auto* text = std::get_if<TextReply>(&result)) return js_text(ctx, text->text);
  return bytes_to_js(ctx, std::get<Bytes>(result));
}

std::string internals_script(const std::string& run_key, const std::string& window_label,
                             const std::string& webview_label) {
  std::string script = kInternals;
  replace_all(script, "@KEY@", Json(run_key).dump());
  replace_all(script, "@HANDLER@", Json(kMessageHandler).dump());
  replace_all(script, "@WINDOW@", Json(window_label).dump());
  replace_all(script, "@WEBVIEW@", Json(webview_label).dump());
  return script;
}

void handle_call_message(Runtime& rt, Window& window, JSCValue* message,
                         WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_array(message)) {
    window.hold_unanswered(reply);
    return;
  }
  auto key = element(message, 0);
  if (!jsc_value_is_string(key.get()) || !same_key(js_string(key.get()), rt.run_key())) {
    window.hold_unanswered(reply);
    return;
  }

  auto reply_handle = std::make_shared<ReplyHandle>(reply, jsc_value_get_context(message));
  Runtime* runtime = &rt;
  const std::uint64_t pending = rt.add_pending_call(window.webview_label(), [reply_handle](const std::string& text) {
    send_reply(*reply_handle, false, TextReply{text});
  });
  Invoke call;
  call.responder = Responder([runtime, reply_handle, pending](bool ok, InvokeResult result) {
    if (runtime->on_main_thread()) {
      send_reply(*reply_handle, ok, std::move(result));
      runtime->settle_pending_call(pending);
      return;
    }
    auto moved = std::make_shared<InvokeResult>(std::move(result));
    runtime->post([runtime, reply_handle, ok, moved, pending] {
      send_reply(*reply_handle, ok, std::move(*moved));
      runtime->settle_pending_call(pending);
    });
  });

  auto command = element(message, 1);
  if (!jsc_value_is_string(command.get())) {
    call.responder.reject("invalid call: the command name is not a text");
    return;
  }
  call.command = js_string(command.get());

  auto body = element(message, 2);
  if (jsc_value_is_string(body.get())) {
    Json args = Json::parse(js_string(body.get()), nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      call.responder.reject("invalid call: the arguments are not a JSON object");
      return;
    }
    call.body = std::move(args);
  } else if (jsc_value_is_typed_array(body.get())) {
    gsize length = 0;
    auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(body.get(), &length));
    call.body = Bytes(data, data + length);
  } else if (auto bytes = indexed_bytes(body.get())) {
    call.body = std::move(*bytes);
  } else {
    call.responder.reject("invalid call: the arguments are neither an object nor bytes");
    return;
  }

  auto headers = element(message, 3);
  if (jsc_value_is_string(headers.get())) {
    Json parsed = Json::parse(js_string(headers.get()), nullptr, false);
    if (parsed.is_object()) {
      for (auto& [name, value] : parsed.items()) {
        if (value.is_string()) call.headers[name] = value.get<std::string>();
      }
    }
  }

  call.window_label = window.label();
  call.webview_label = window.webview_label();

  CallOrigin origin;
  origin.window_label = call.window_label;
  origin.webview_label = call.webview_label;
  // The sending document's own address, as its copy of the internals took
  // it: the key is only injected into the application's documents, and what
  // the web view shows may already be the next navigation's.
  auto document = element(message, 4);
  origin.url = jsc_value_is_string(document.get()) ? js_string(document.get()) : "";
  origin.local = origin.url.rfind(std::string(kAppOrigin) + "/", 0) == 0;

  CheckResult check = check_call(rt.context().acl, call.command, origin);
  if (!check.allowed) {
    call.responder.reject(check.refusal);
    return;
  }
  call.scope = std::move(check.scope);
  rt.dispatch(std::move(call));
}

}  // namespace shell::gtk
