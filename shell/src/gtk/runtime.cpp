#include "gtk/runtime.hpp"

#include <glib-unix.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/sandbox_helpers.hpp"
#include "gtk/extension_dir.hpp"
#include "gtk/window.hpp"
#include "shell/acl.hpp"

#ifdef SHELL_TEST_SEAMS
#include "services/test_record.hpp"
#endif

namespace shell::gtk {

namespace {

// Returns null unless the pixel data is exactly width × height × 4 bytes; a 16 × 16 icon needs
// 1024. The bytes are copied into a GBytes, and the pixbuf holds its own reference to them, so
// ours is dropped at return.
GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) {
    return {};
  }
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height), int(icon.width * 4)));
}

}  // namespace

// When two services share a name, emplace keeps the first in by_name_, while ordered_ keeps all of
// them. A missing cache directory leaves the path as "/" plus the identifier.
Runtime::Runtime(Context context, std::string run_key, std::vector<std::unique_ptr<Service>> services,
                 InvokeHandler handler)
    : context_(std::move(context)),
      run_key_(std::move(run_key)),
      services_(std::move(services)),
      handler_(std::move(handler)),
      main_thread_(std::this_thread::get_id()) {
  for (auto& service : services_) {
    ordered_.push_back(service.get());
    by_name_.emplace(service->name(), service.get());
  }
  const char* cache = g_get_user_cache_dir();
  cache_dir_ = std::string(cache ? cache : "") + "/" + context_.config.identifier;
}

Runtime::~Runtime() = default;

// Runs in the given order, and the first service that throws is reported as fatal under its own
// name.
void Runtime::setup_services() {
  for (Service* service : ordered_) {
    try {
      service->setup(*this);
    } catch (const std::exception& e) {
      fatal(here(), "Running the application failed: failed to initialize plugin `" + service->name() +
                        "`: " + e.what());
    }
  }
}

// Never returns: it ends in std::exit.
void Runtime::run() {
  // The engine's own storage goes below the application's folders. (An
  // ephemeral context would write nothing, but WebKit then also withholds the
  // page's console lines from stdout.)
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.config.identifier;
  auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir_.c_str(), nullptr));
  web_context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data_manager.get()));
  register_asset_scheme(web_context_.get(), &context_.assets);
  // The web processes run in WebKit's sandbox: the call channel needs no
  // path or shared namespace, only the descriptor handed over at page start.
  webkit_web_context_set_sandbox_enabled(web_context_.get(), TRUE);
  // Done before any web view exists, because the windows are only created on the first idle turn
  // below.
  setup_web_extension();
  default_icon_ = icon_pixbuf(context_.default_window_icon);
  if (default_icon_) gtk_window_set_default_icon(default_icon_.get());
  setup_automation();
  for (Service* service : ordered_) service->on_run();

  // create_windows is guarded by a flag, so an automation session that asks for a view first does
  // not make the windows twice.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<Runtime*>(self)->create_windows();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // A logout, a terminal's Ctrl+C or its hang-up ends the run as closing the
  // windows does: the services' exit steps still run.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // The source stays installed, so a repeated signal calls quit() again.
    g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          static_cast<Runtime*>(self)->quit();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
#ifdef GDK_WINDOWING_X11
  // GTK's own handler ends the process at once, with status 1 and without
  // the exit steps.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    // A static, because the X I/O handler takes no user data; the first Runtime to reach here is
    // the one kept.
    static Runtime* running = this;
    XSetIOErrorHandler([](Display*) -> int { running->display_lost(); });
  }
#endif
  gtk_main();
  // std::exit does not unwind the stack, so the extension file and its directory are removed here
  // explicitly.
  extension_dir_.reset();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(exit_status_);
}

void Runtime::setup_web_extension() {
  try {
    // For an identifier "id", the directories are "id-web-extension-XXXXXX" and the lock file is
    // "id-web-extension-lock".
    extension_dir_ = std::make_unique<ExtensionDir>(g_get_user_runtime_dir(),
                                                    context_.config.identifier + "-web-extension-");
  } catch (const std::exception& e) {
    fatal(here(), std::string("Failed to setup app: ") + e.what());
  }
  webkit_web_context_set_web_extensions_directory(web_context_.get(), extension_dir_->path().c_str());
  // The run key goes to the extension only; the page never sees it.
  g_signal_connect(web_context_.get(), "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext* context, gpointer self) {
                     auto* rt = static_cast<Runtime*>(self);
                     webkit_web_context_set_web_extensions_initialization_user_data(
                         context, g_variant_new("(s)", rt->run_key_.c_str()));
                   }),
                   this);
}

// The flag is set before anything else, so a later call from automation, from an idle turn or
// after quit() returns at once.
void Runtime::create_windows() {
  if (windows_created_) return;
  windows_created_ = true;
  // Checked before the first web view exists: WebKit would otherwise end the
  // process on its own assertion when the page starts. The sandbox stays on.
  if (std::string missing = missing_sandbox_helpers(); !missing.empty()) return fail(missing);
  for (const WindowConfig& config : context_.config.windows) {
    if (!config.create) continue;
    try {
      auto window = std::make_unique<Window>(*this, config);
      // window_order_ keeps the configured order, which window_labels and the automation view rely
      // on.
      window_order_.push_back(config.label);
      windows_[config.label] = std::move(window);
    } catch (const std::exception& e) {
      fatal(here(), std::string("Failed to setup app: ") + e.what());
    }
  }
  // When no window was made, the run ends right away.
  if (windows_.empty()) exit_application();
}

void Runtime::setup_automation() {
  // WebKitWebDriver starts the program with this variable set; only then is
  // the process open to remote control.
  if (!g_getenv("WEBKIT_INSPECTOR_SERVER")) return;
  automated_ = true;
  webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
  g_signal_connect(
      web_context_.get(), "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* rt = static_cast<Runtime*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, g_get_prgname());
        const Version& v = rt->context_.package.version;
        webkit_application_info_set_version(info, guint64(v.major), guint64(v.minor), guint64(v.patch));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // Gives the first existing window's view in configured order, creating the windows first
        // if that has not happened yet. It returns null when there is none.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer runtime) -> WebKitWebView* {
                           auto* owner = static_cast<Runtime*>(runtime);
                           owner->create_windows();
                           for (const auto& label : owner->window_order_) {
                             if (Window* w = owner->window(label)) return w->web_view();
                           }
                           return nullptr;
                         }),
                         rt);
      }),
      this);
}

Window* Runtime::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// window_order_ never shrinks, so labels of erased windows are filtered out here.
std::vector<std::string> Runtime::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& label : window_order_) {
    if (windows_.count(label)) labels.push_back(label);
  }
  return labels;
}

void* Runtime::native_window(const std::string& label) const {
  Window* w = window(label);
  return w ? w->gtk_window() : nullptr;
}

void* Runtime::native_web_view(const std::string& label) const {
  Window* w = window(label);
  return w ? w->web_view() : nullptr;
}

// The task is heap-allocated and freed by the destroy notify after its single run.
void Runtime::post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// A command that names no service goes to the application's handler. Otherwise the named service
// is looked up: an unknown service is refused as "plugin X not found". A known one that neither
// answers nor handles the call is refused as "Command Y not found".
void Runtime::dispatch(Invoke call) {
  auto named = parse_service_command(call.command);
  if (!named) {
    if (!serve_or_reject(call, [&] { return handler_(call); }) && !call.responder.answered()) {
      call.responder.reject("Command " + call.command + " not found");
    }
    return;
  }
  auto it = by_name_.find(named->service);
  if (it == by_name_.end()) {
    call.responder.reject("plugin " + named->service + " not found");
  } else if (!serve_or_reject(call, [&] { return it->second->handle(named->command, call); }) &&
             !call.responder.answered()) {
    call.responder.reject("Command " + named->command + " not found");
  }
}

// Every window whose view label matches gets the call, with the handler number in decimal.
// Ill-formed UTF-8 in the payload is replaced while dumping rather than throwing.
void Runtime::call_page_callback(const std::string& webview_label, std::uint64_t handler,
                                 const Json& payload) {
  for (auto& [label, w] : windows_) {
    if (w->webview_label() != webview_label) continue;
    w->evaluate("window.__SHELL_CALLBACK__(" + std::to_string(handler) + "," +
                payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
  }
}

// An empty target reaches every listener of the event. A listener with a target label is skipped
// only when a non-empty target differs from it: one for "main" misses emit_to "other" but gets a
// plain emit.
void Runtime::emit(const std::string& event, const Json& payload, const std::string& target_label) {
  // Copied: a page callback may add or remove listeners while we deliver.
  const std::vector<PageListener> listeners = listeners_;
  for (const PageListener& l : listeners) {
    if (l.event != event) continue;
    if (!target_label.empty() && l.target_label && *l.target_label != target_label) continue;
    call_page_callback(l.webview_label, l.handler,
                       Json{{"event", event}, {"payload", payload}, {"id", l.id}});
  }
}

// Ids come from a counter that only rises, so an id is never reused during the run.
std::uint64_t Runtime::add_listener(PageListener listener) {
  listener.id = next_listener_++;
  listeners_.push_back(std::move(listener));
  return listeners_.back().id;
}

void Runtime::remove_listener(std::uint64_t id) {
  std::erase_if(listeners_, [id](const PageListener& l) { return l.id == id; });
}

void Runtime::drop_listeners_of(const std::string& webview_label) {
  std::erase_if(listeners_, [&](const PageListener& l) { return l.webview_label == webview_label; });
}

std::uint64_t Runtime::add_pending_call(const std::string& webview_label,
                                        std::function<void(const std::string&)> refuse) {
  std::uint64_t id = next_pending_call_++;
  pending_calls_.emplace(id, PendingCall{webview_label, std::move(refuse)});
  return id;
}

void Runtime::settle_pending_call(std::uint64_t id) { pending_calls_.erase(id); }

// The refusals are gathered and erased before any runs, so a refusal that touches pending_calls_
// cannot break this loop. The responder's settled flag then drops any later answer to the same
// call.
void Runtime::page_gone(const std::string& webview_label) {
  drop_listeners_of(webview_label);
  std::vector<std::function<void(const std::string&)>> refusals;
  for (auto it = pending_calls_.begin(); it != pending_calls_.end();) {
    if (it->second.webview_label == webview_label) {
      refusals.push_back(std::move(it->second.refuse));
      it = pending_calls_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& refuse : refusals) refuse("the page's web process is gone");
}

// Marks the run failed and shows a modal error dialog. Closing that dialog ends the run through
// exit_application.
void Runtime::fail(const std::string& message) {
  exit_status_ = 1;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Ended without destroying the web views: WebKit does not survive the
  // destruction of a view whose process has just died, and the process ends
  // right after.
#ifdef SHELL_TEST_SEAMS
  if (services::record_test_call("shell", "error_message", Json{{"message", message}}))
    return exit_application();
#endif
  GtkWindow* parent = nullptr;
  for (const auto& label : window_labels()) {
    // The last window in order becomes the parent.
    if (Window* w = window(label)) parent = w->gtk_window();
  }
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                          "%s", context_.config.product_name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), context_.config.product_name.c_str());
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer self) {
                     gtk_widget_destroy(GTK_WIDGET(d));
                     static_cast<Runtime*>(self)->exit_application();
                   }),
                   this);
  gtk_widget_show(box);
}

// The window's listeners go now; the map entry is erased in a posted task, and the run ends once
// no window remains.
void Runtime::window_destroyed(const std::string& label) {
  drop_listeners_of(label);
  // Freed from the main loop: we are inside the window's own destroy handler.
  post([this, label] {
    windows_.erase(label);
    if (windows_.empty()) exit_application();
  });
}

void Runtime::quit() {
  // Ending before the windows exist: none opens any more.
  windows_created_ = true;
  // A failed run keeps its views (see fail()).
  if (windows_.empty() || exit_status_ != 0) return exit_application();
  for (const auto& label : window_labels()) {
    // Destroying each window lets its own teardown run, instead of quitting the loop from here.
    if (Window* w = window(label)) gtk_widget_destroy(GTK_WIDGET(w->gtk_window()));
  }
}

// on_exit runs only if no exit has begun yet, and then the process ends at once with the current
// status.
void Runtime::display_lost() {
  std::fprintf(stderr, "the connection to the display is lost\n");
  if (!exiting_) {
    exiting_ = true;
    for (Service* service : ordered_) service->on_exit();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // No exit handlers: they would talk to the display that is gone.
  ::_exit(exit_status_);
}

// The exiting_ flag makes repeated calls harmless. Services get on_exit in setup order, and
// quitting the loop lets run() go on to its exit.
void Runtime::exit_application() {
  if (exiting_) return;
  exiting_ = true;
  for (Service* service : ordered_) service->on_exit();
  gtk_main_quit();
}

}  // namespace shell::gtk
