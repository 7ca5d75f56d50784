// The shell's web-process extension: carries the page's host calls over a
// socket of its own to the host's main loop (a script message with reply
// crosses four threads per call, this channel two).
//
// Each page asks its view for a channel when it is created; the host's reply
// holds one end of a socketpair that the host has bound to that view. Only
// main-frame documents of the application's own origin get the calling
// function, and the run key stays here: page JavaScript never sees it.
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>

#include "channel/answer_value.hpp"
#include "channel/frame_socket.hpp"
#include "core/app_origin.hpp"
#include "core/frame_codec.hpp"
#include "gtk/gobject_ptr.hpp"
#include "scripts/bootstrap.js.hpp"

namespace {

using shell::ErrorSlot;
using shell::GBytesPtr;
using shell::GObjectPtr;
using shell::UniqueFd;
using shell::channel::Call;
using shell::channel::Frame;
using shell::channel::FrameKind;
using shell::channel::FrameSocket;
using shell::channel::kChannelMessage;

constexpr const char* kChannelClosed = "the host channel closed before the call was answered";
constexpr const char* kNotCurrent =
    "the call was not sent: its document is no longer the page's current one, and has no host channel";

struct Extension {
  WebKitWebExtension* extension = nullptr;
  std::string key;
};
Extension g_ext;

// The application's document that is current in a page.
struct Document {
  std::string url;
  GObjectPtr<JSCContext> context;
  GObjectPtr<JSCValue> settle;
  std::uint32_t first_id = 0;  // answers to lower ids belong to an earlier document
  std::uint64_t serial = 0;    // which of the page's documents this is
};

// What a document's send function is bound to: a page, and the document it
// was made for.
struct Sender {
  guint64 page;
  std::uint64_t document;

  // The destroy function of a send function's user data.
  static void destroy(gpointer sender) { delete static_cast<Sender*>(sender); }
};

class Page {
 public:
  explicit Page(guint64 id) : id_(id) {}

  void ask_for_channel();
  void attach(UniqueFd fd);
  void open_document(WebKitFrame* frame, WebKitScriptWorld* world, const char* url);
  void close_document() { document_.reset(); }
  bool is_current(std::uint64_t serial) const { return document_ && document_->serial == serial; }
  std::uint32_t send(std::string command, std::string body, bool body_is_bytes, std::string headers);

 private:
  void on_frame(const Frame& frame, UniqueFd file);
  void on_close();
  // An answer to call `id`, or its refusal; id 0 refuses every pending call.
  void settle(std::uint32_t id, bool ok, JSCValue* value);
  void refuse_pending(const char* text);

  guint64 id_;
  std::unique_ptr<FrameSocket> socket_;
  bool asking_ = false;
  std::string waiting_;  // frames made before the channel came
  std::uint32_t next_id_ = 1;
  std::uint64_t documents_ = 0;
  std::unique_ptr<Document> document_;
};

std::map<guint64, std::unique_ptr<Page>> g_pages;

Page* page_by_id(guint64 id) {
  auto it = g_pages.find(id);
  return it == g_pages.end() ? nullptr : it->second.get();
}

void Page::ask_for_channel() {
  if (asking_ || socket_) return;
  WebKitWebPage* page = webkit_web_extension_get_page(g_ext.extension, id_);
  if (!page) return;
  asking_ = true;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kChannelMessage, nullptr), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        ErrorSlot error;
        auto reply = GObjectPtr<WebKitUserMessage>::adopt(
            webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, error.out()));
        Page* self = page_by_id(GPOINTER_TO_SIZE(data));
        if (error) g_printerr("shell extension: no host channel: %s\n", error.message());
        if (!self) return;
        self->asking_ = false;
        GUnixFDList* fds = reply ? webkit_user_message_get_fd_list(reply.get()) : nullptr;
        UniqueFd fd(fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1);
        if (fd) {
          self->attach(std::move(fd));
        } else {
          self->waiting_.clear();
          self->refuse_pending("the host gave no channel");
        }
      },
      GSIZE_TO_POINTER(id_));
}

void Page::attach(UniqueFd fd) {
  socket_ = std::make_unique<FrameSocket>(
      std::move(fd), [this](const Frame& frame, UniqueFd file) { on_frame(frame, std::move(file)); },
      [this](const std::string&) { on_close(); });
  if (!waiting_.empty()) socket_->send(std::exchange(waiting_, {}));
}

void Page::on_close() {
  // Destroyed from the main loop: this runs inside the socket's own callback.
  FrameSocket* gone = socket_.release();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        delete static_cast<FrameSocket*>(p);
        return G_SOURCE_REMOVE;
      },
      gone, nullptr);
  refuse_pending(kChannelClosed);
}

void Page::refuse_pending(const char* text) {
  if (!document_) return;
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(document_->context.get(), text));
  settle(0, false, value.get());
}

void Page::settle(std::uint32_t id, bool ok, JSCValue* value) {
  if (!document_ || (id != 0 && id < document_->first_id)) return;
  // The page's microtasks run inside this call (see the bootstrap script)
  // and may replace the document: hold what the call uses.
  GObjectPtr<JSCContext> context = document_->context;
  GObjectPtr<JSCValue> settle_fn = document_->settle;
  JSCContext* ctx = context.get();
  // One number says which call and how: the bootstrap's settle(call, value).
  const double call = ok ? double(id) : -double(id);
  auto result = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(settle_fn.get(), G_TYPE_DOUBLE, call, JSC_TYPE_VALUE, value, G_TYPE_NONE));
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    g_printerr("shell extension: settling a call threw: %s\n", jsc_exception_get_message(e));
    jsc_context_clear_exception(ctx);
  }
}

void Page::on_frame(const Frame& frame, UniqueFd file) {
  if (!document_ || frame.id < document_->first_id) return;
  JSCContext* ctx = document_->context.get();
  switch (frame.kind) {
    case FrameKind::json:
    case FrameKind::text:
    case FrameKind::bytes:
    case FrameKind::refusal: {
      auto value = GObjectPtr<JSCValue>::adopt(shell::channel::answer_value(ctx, frame.kind, frame.payload));
      settle(frame.id, frame.kind != FrameKind::refusal, value.get());
      return;
    }
    case FrameKind::sealed: {
      std::string error;
      auto sealed = shell::channel::decode_sealed(frame.payload, error);
      auto mapping =
          sealed ? shell::channel::SealedMapping::open(file.get(), sealed->size, error) : std::nullopt;
      if (!mapping) {
        auto text = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(ctx, error.c_str()));
        settle(frame.id, false, text.get());
        return;
      }
      auto value =
          GObjectPtr<JSCValue>::adopt(shell::channel::answer_value(ctx, sealed->kind, mapping->view()));
      settle(frame.id, true, value.get());
      return;
    }
    case FrameKind::call:
      return;  // the host makes no calls
  }
}

std::uint32_t Page::send(std::string command, std::string body, bool body_is_bytes, std::string headers) {
  std::uint32_t id = next_id_++;
  Call call{g_ext.key,          document_->url, std::move(command),
            std::move(headers), body_is_bytes,  std::move(body)};
  std::string frame = shell::channel::encode_call(id, call);
  if (socket_) {
    socket_->send(std::move(frame));
  } else {
    waiting_ += frame;
    ask_for_channel();
  }
  return id;
}

std::string text_of(JSCValue* value) {
  GBytesPtr raw(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const void* at = raw ? g_bytes_get_data(raw.get(), &size) : nullptr;
  return at ? std::string(static_cast<const char*>(at), size) : std::string();
}

// The page a send function may send for: none when its document is no longer
// the page's current one (brought back from the page cache, say), whose
// answers would reach no promise.
Page* sending_page(gpointer data) {
  const auto* sender = static_cast<const Sender*>(data);
  Page* page = page_by_id(sender->page);
  return page && page->is_current(sender->document) ? page : nullptr;
}

// send(command, body[, headers]): body a string (JSON text) or a Uint8Array,
// headers a JSON text; the bootstrap leaves them out when there are none.
JSCValue* native_send(GPtrArray* args, gpointer data) {
  JSCContext* ctx = jsc_context_get_current();
  Page* page = sending_page(data);
  if (!page) return jsc_value_new_string(ctx, kNotCurrent);
  if (args->len < 2)
    return jsc_value_new_string(ctx, "invalid call: send takes a command, a body and optional headers");
  auto* command = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* body = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* headers = args->len > 2 ? static_cast<JSCValue*>(g_ptr_array_index(args, 2)) : nullptr;
  // With their lengths: a NUL inside a name or text is kept, not an end.
  std::string name = text_of(command);
  std::string text;
  bool is_bytes = jsc_value_is_typed_array(body);
  if (is_bytes) {
    gsize length = 0;
    auto* bytes = static_cast<const char*>(jsc_value_typed_array_get_data(body, &length));
    if (bytes) text.assign(bytes, length);
  } else {
    text = text_of(body);
  }
  std::string header_text = headers && jsc_value_is_string(headers) ? text_of(headers) : std::string();
  return jsc_value_new_number(ctx,
                              page->send(std::move(name), std::move(text), is_bytes, std::move(header_text)));
}

// sendText(command, body): the common call, a command and a JSON text without
// NUL or headers, taken as plain strings (send() makes a wrapper object for
// each value it is given). 0 when nothing was sent; send() then says why.
double native_send_text(const char* command, const char* body, gpointer data) {
  Page* page = sending_page(data);
  if (!page || !command || !body) return 0;
  return page->send(command, body, false, {});
}

void Page::open_document(WebKitFrame* frame, WebKitScriptWorld* world, const char* url) {
  auto doc = std::make_unique<Document>();
  doc->url = url;
  doc->context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  doc->first_id = next_id_;
  doc->serial = ++documents_;
  JSCContext* ctx = doc->context.get();
  auto send = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
      ctx, "send", G_CALLBACK(native_send), new Sender{id_, doc->serial}, &Sender::destroy, JSC_TYPE_VALUE));
  auto send_text = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_function(ctx, "sendText", G_CALLBACK(native_send_text), new Sender{id_, doc->serial},
                             &Sender::destroy, G_TYPE_DOUBLE, 2, G_TYPE_STRING, G_TYPE_STRING));
  auto boot = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(ctx, shell::scripts::kBootstrap, -1));
  doc->settle = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(
      boot.get(), JSC_TYPE_VALUE, send.get(), JSC_TYPE_VALUE, send_text.get(), G_TYPE_NONE));
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    g_printerr("shell extension: the channel bootstrap threw: %s\n", jsc_exception_get_message(e));
    jsc_context_clear_exception(ctx);
    return;
  }
  document_ = std::move(doc);
  ask_for_channel();
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* web_page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  Page* page = page_by_id(webkit_web_page_get_id(web_page));
  if (!page) return;
  // Every new document starts without the calling function; answers still
  // due to the one before are dropped.
  page->close_document();
  const char* uri = webkit_frame_get_uri(frame);
#ifdef SHELL_TEST_SEAMS
  // End-to-end builds: a web process that lies, giving every document the
  // channel and framing its calls as those of this URL.
  if (const char* forged = g_getenv("SHELL_TEST_FORGED_URL")) uri = forged;
#endif
  if (uri && shell::is_app_document(uri)) page->open_document(frame, world, uri);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* web_page, gpointer) {
  guint64 id = webkit_web_page_get_id(web_page);
  auto page = std::make_unique<Page>(id);
  Page* raw = page.get();
  g_pages[id] = std::move(page);
  raw->ask_for_channel();
  g_object_weak_ref(
      G_OBJECT(web_page), [](gpointer data, GObject*) { g_pages.erase(GPOINTER_TO_SIZE(data)); },
      GSIZE_TO_POINTER(id));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  const char* key = nullptr;
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(s)"))) {
    g_printerr("shell extension: started without its run data; the page gets no host calls\n");
    return;
  }
  g_variant_get(const_cast<GVariant*>(data), "(&s)", &key);
  g_ext.extension = extension;
  g_ext.key = key;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
