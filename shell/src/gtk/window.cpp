/*
 * Builds one application window: a GTK toplevel set up from its WindowConfig, a WebKit web view
 * whose user scripts reach only the application's own documents, and a menu bar whose shortcuts
 * share one accelerator group. The constructor's order matters: the content manager must exist
 * before the view that takes it at construction, and the accelerator group before the menus that
 * attach to it. Once the view exists, WebKit signals drive the rest. A user message binds the
 * page's channel, and each commit resets the page's listeners and runs queued work. A process end
 * reloads the page, or ends the application if the process ends again too soon. The Runtime is
 * told when the window is destroyed, and destroyed_ stops later calls from touching the gone
 * widgets.
 */
#include "gtk/window.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "gtk/bridge.hpp"
#include "gtk/runtime.hpp"
#include "gtk/web_view_guards.hpp"

namespace shell::gtk {
namespace {

// Two ends of a page's web process closer than this end the application.
constexpr gint64 kRepeatedEnd = gint64{10} * G_USEC_PER_SEC;

// "C&lose Window" -> "C_lose Window" (GTK's mnemonic marker; a literal "_"
// is doubled).
std::string mnemonic(std::string_view title) {
  std::string out;
  for (char c : title) {
    // Every '&' becomes a marker, so a title cannot show a literal '&'.
    if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// A URL with a scheme passes unchanged; anything else is a path under the application origin. For
// example "//index.html" becomes kAppOrigin + "/index.html", and "" becomes kAppOrigin + "/".
std::string page_uri(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  std::string_view path = url;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(path);
}

// One per menu entry, allocated in menu_entry and deleted by the handler's destroy notify when the
// entry's signal handler goes; the raw window pointer relies on the entry living no longer than
// its window.
struct MenuAction {
  Window* window;
  void (*run)(Window&);
};

void on_menu_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<MenuAction*>(data);
  action->run(*action->window);
}

// Runs the command on the web view's current focus and selection, as the page's own editing keys
// would.
void editing(Window& w, const char* command) {
  webkit_web_view_execute_editing_command(w.web_view(), command);
}

// The window's size, place and states as its configuration gives them.
void apply_config(GtkWindow* win, const WindowConfig& config) {
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_default_size(win, config.width, config.height);
  gtk_window_set_resizable(win, config.resizable);
  gtk_window_set_decorated(win, config.decorations);
  gtk_window_set_deletable(win, config.closable);
  if (config.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // The window is only moved when both coordinates are given; a lone x or y is ignored.
  if (config.x && config.y) gtk_window_move(win, *config.x, *config.y);
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry geometry{};
    int hints = 0;
    // Each missing bound takes a neutral value. With only max_width 800, the hints are max 800 x
    // G_MAXSHORT and no min size.
    if (config.min_width || config.min_height) {
      geometry.min_width = config.min_width.value_or(0);
      geometry.min_height = config.min_height.value_or(0);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      geometry.max_width = config.max_width.value_or(G_MAXSHORT);
      geometry.max_height = config.max_height.value_or(G_MAXSHORT);
      hints |= GDK_HINT_MAX_SIZE;
    }
    // A null geometry widget makes the hints apply to the whole window.
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GdkWindowHints(hints));
  }
  if (config.maximized) gtk_window_maximize(win);
  if (config.fullscreen) gtk_window_fullscreen(win);
  if (config.always_on_top) gtk_window_set_keep_above(win, TRUE);
  if (config.always_on_bottom) gtk_window_set_keep_below(win, TRUE);
  if (config.visible_on_all_workspaces) gtk_window_stick(win);
  if (config.skip_taskbar) gtk_window_set_skip_taskbar_hint(win, TRUE);
  // focus only decides whether the window takes focus when mapped; focusable decides whether it
  // can take focus at all.
  gtk_window_set_focus_on_map(win, config.focus);
  gtk_window_set_accept_focus(win, config.focusable);
}

}  // namespace

Window::Window(Runtime& rt, const WindowConfig& config) : rt_(rt), config_(config) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A failed window throws, so the half-built Window never reaches the Runtime's window table.
  if (!window_) throw std::runtime_error("the window \"" + config.label + "\" could not be created");
  apply_config(gtk_window(), config);
  if (rt.default_icon()) gtk_window_set_icon(gtk_window(), rt.default_icon());

  // The content manager must exist before make_web_view, which passes it to the view at
  // construction.
  add_user_scripts();
  make_web_view();
  // The load starts the page's web process, which then comes up while the
  // menus are built and the window is shown.
  webkit_web_view_load_uri(web_view_, page_uri(config.url).c_str());

  // Created before build_menu_bar, which attaches every submenu and shortcut to it.
  accel_ = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(gtk_window(), accel_.get());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_menu_bar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);

  // Focus goes to the page, so keys reach it rather than the menu bar; a window configured as not
  // visible is built but not shown.
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  if (config.visible) gtk_widget_show_all(window_);
}

// Scripts run in the top frame only, at document start, and only for URLs matching the allow list.
// The internals script comes first, then each service's init scripts in the order
// services_in_order gives.
void Window::add_user_scripts() {
  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The run key and the page-side API go into the application's own
  // documents only: a page the window was navigated to must not get them.
  const std::string own_documents = std::string(kAppOrigin) + "/*";
  const char* const allow_list[] = {own_documents.c_str(), nullptr};
  auto add_script = [&](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    // The content manager holds its own reference to the script.
    webkit_user_script_unref(script);
  };
  add_script(internals_script(rt_.context().acl, label(), webview_label()));
  for (Service* service : rt_.services_in_order()) {
    for (const std::string& source : service->init_scripts()) add_script(source);
  }
}

void Window::make_web_view() {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
  webkit_settings_set_enable_javascript(settings.get(), !config_.javascript_disabled);

  // The web context, content manager, settings and automation flag are construct properties, so
  // they are fixed for the view's whole life.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", rt_.web_context(), "user-content-manager", content_.get(),
      "settings", settings.get(), "is-controlled-by-automation", rt_.automated() ? TRUE : FALSE, nullptr));
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "user-message-received", G_CALLBACK(on_user_message), this);
  guard_web_view(rt_, *this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // window.close() in the page, or a WebDriver closing the window.
  g_signal_connect_swapped(web_view_, "close", G_CALLBACK(+[](Window* w) {
                             if (!w->destroyed_) gtk_widget_destroy(w->window_);
                           }),
                           this);
}

Window::~Window() {
  if (!destroyed_ && window_) {
    // Handlers are disconnected first, so on_destroy cannot run against a Window that is being
    // deleted.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void Window::channel_closed(const channel::FrameSocket* socket) {
  // A null socket closes whatever is bound. A socket that is no longer the bound one was replaced
  // in on_user_message and is ignored.
  if (socket && channel_.get() != socket) return;
  // Freed from the main loop: this runs inside the socket's own callback.
  rt_.post([gone = std::move(channel_)] {});
}

// An item without a run function becomes a separator in menu_entry. Close Window appears twice,
// but only the File entry carries Ctrl+W.
std::vector<Window::Menu> Window::menus(const std::string& app_name) {
  constexpr auto ctrl = GDK_CONTROL_MASK;
  constexpr auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const MenuItem separator{};
  return {
      {app_name,
       {{"About " + app_name, [](Window& w) { w.show_about(); }},
        separator,
        {"Quit " + app_name, [](Window& w) { w.rt_.quit(); }, GDK_KEY_q, ctrl}}},
      {"File", {{"C&lose Window", [](Window& w) { w.close(); }, GDK_KEY_w, ctrl}}},
      {"Edit",
       {{"Undo", [](Window& w) { editing(w, WEBKIT_EDITING_COMMAND_UNDO); }, GDK_KEY_z, ctrl},
        {"Redo", [](Window& w) { editing(w, WEBKIT_EDITING_COMMAND_REDO); }, GDK_KEY_z, ctrl_shift},
        separator,
        {"Cu&t", [](Window& w) { editing(w, WEBKIT_EDITING_COMMAND_CUT); }, GDK_KEY_x, ctrl},
        {"&Copy", [](Window& w) { editing(w, WEBKIT_EDITING_COMMAND_COPY); }, GDK_KEY_c, ctrl},
        {"&Paste", [](Window& w) { editing(w, WEBKIT_EDITING_COMMAND_PASTE); }, GDK_KEY_v, ctrl},
        {"Select &All", [](Window& w) { editing(w, WEBKIT_EDITING_COMMAND_SELECT_ALL); }, GDK_KEY_a, ctrl}}},
      {"View", {{"Toggle Full Screen", [](Window& w) { w.toggle_fullscreen(); }, GDK_KEY_F11}}},
      {"Window",
       {{"&Minimize", [](Window& w) { gtk_window_iconify(w.gtk_window()); }},
        {"Zoom", [](Window& w) { w.toggle_maximize(); }},
        separator,
        {"C&lose Window", [](Window& w) { w.close(); }}}},
      {"Help", {}},
  };
}

GtkWidget* Window::build_menu_bar() {
  const Context& ctx = rt_.context();
  // The package name is used, or the configured product name when the package has none.
  const std::string& app_name = ctx.package.name.empty() ? ctx.config.product_name : ctx.package.name;
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Menu& menu : menus(app_name)) {
    GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accel_.get());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    for (const MenuItem& item : menu.items) gtk_menu_shell_append(GTK_MENU_SHELL(items), menu_entry(item));
  }
  return bar;
}

GtkWidget* Window::menu_entry(const MenuItem& item) {
  if (!item.run) return gtk_separator_menu_item_new();
  GtkWidget* entry = gtk_menu_item_new_with_mnemonic(mnemonic(item.title).c_str());
  auto* action = new MenuAction{this, item.run};
  g_signal_connect_data(
      entry, "activate", G_CALLBACK(on_menu_activate), action,
      [](gpointer p, GClosure*) { delete static_cast<MenuAction*>(p); }, GConnectFlags(0));
  // A zero key means no shortcut; GTK_ACCEL_VISIBLE shows the shortcut beside the label.
  if (item.key)
    gtk_widget_add_accelerator(entry, "activate", accel_.get(), item.key, item.mods, GTK_ACCEL_VISIBLE);
  return entry;
}

// The dialog is modal over this window, and any response, including closing it, destroys it.
void Window::show_about() {
  const Context& ctx = rt_.context();
  GtkWidget* about = gtk_about_dialog_new();
  gtk_window_set_transient_for(GTK_WINDOW(about), gtk_window());
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), ctx.package.name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), ctx.package.version.to_string().c_str());
  if (!ctx.package.description.empty()) {
    gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about), ctx.package.description.c_str());
  }
  if (rt_.default_icon()) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), rt_.default_icon());
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

void Window::toggle_fullscreen() {
  if (is_fullscreen()) {
    gtk_window_unfullscreen(gtk_window());
  } else {
    gtk_window_fullscreen(gtk_window());
  }
}

void Window::toggle_maximize() {
  if (gtk_window_is_maximized(gtk_window())) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
}

void Window::close() {
  // gtk_window_close behaves as the user's close button: the window gets its delete event rather
  // than being destroyed outright.
  if (!destroyed_) gtk_window_close(gtk_window());
}

void Window::evaluate(const std::string& script) {
  if (destroyed_) return;
  // Runs in the default script world with no callback, so the result and any script error are
  // dropped; nothing runs once the window is destroyed.
  webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // Guards against repeated destroy signals, so the Runtime hears of each window's end once.
  if (w->destroyed_) return;
  w->destroyed_ = true;
  w->rt_.window_destroyed(w->label());
}

gboolean Window::on_state(GtkWidget*, GdkEventWindowState* ev, gpointer self) {
  static_cast<Window*>(self)->state_ = ev->new_window_state;
  // FALSE lets other handlers of the state event run too.
  return FALSE;
}

gboolean Window::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  // Other message names return FALSE so other handlers can take them; TRUE claims the channel
  // request.
  if (g_strcmp0(webkit_user_message_get_name(message), channel::kChannelMessage) != 0) return FALSE;
  auto* w = static_cast<Window*>(self);
  // A new web process, or the same one after its channel broke: the old
  // binding ends here, and calls still pending on it answer into nothing.
  w->channel_ = answer_channel_request(w->rt_, *w, message);
  return TRUE;
}

void Window::after_first_commit(std::function<void()> then) {
  // After any commit, whether of an application or a foreign document, the work runs at once;
  // before it, the work waits for the first commit.
  if (committed_ != Committed::nothing) return then();
  before_first_commit_.push_back(std::move(then));
}

void Window::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // Only a commit marks a new document; the other load events leave listeners and state alone.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<Window*>(self);
  // Every commit, not just the first, drops the page's listeners, because the new document no
  // longer has their callbacks.
  w->rt_.drop_listeners_of(w->webview_label());
  const char* uri = webkit_web_view_get_uri(view);
  w->committed_ = uri && is_app_document(uri) ? Committed::app : Committed::foreign;
  // The queue is emptied before its entries run, and committed_ is already set, so an entry that
  // calls after_first_commit runs at once instead of being queued again.
  for (auto& then : std::exchange(w->before_first_commit_, {})) then();
}

// A killed or crashed web process leaves the last frame on screen and
// nothing running behind it: the page starts again in a new process, as at
// launch. A page that keeps dying ends the application instead of looping.
void Window::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  auto* w = static_cast<Window*>(self);
  const char* what = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                     : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                          : "was terminated";
  // The process's end of the channel is gone with it; the host end goes too.
  w->channel_.reset();
  // Pending calls of the view are refused and its listeners end before any reload or exit.
  w->rt_.page_gone(w->webview_label());
  const gint64 now = g_get_monotonic_time();
  // process_ended_ is 0 until the first end. For example, ends at 5 s and 12 s are 7 s apart,
  // under 10, so the application fails; ends at 5 s and 20 s are 15 s apart, so the page reloads.
  const bool again = w->process_ended_ != 0 && now - w->process_ended_ < kRepeatedEnd;
  // The time is stored on every end, so each end is measured against the one just before it.
  w->process_ended_ = now;
  if (again) {
    std::string message = "The page of the window \"" + w->label() + "\" stopped twice within " +
                          std::to_string(kRepeatedEnd / G_USEC_PER_SEC) + " seconds: its web process " +
                          what + ".";
    // Not from within the web view's own signal: ending destroys the view.
    w->rt_.post([rt = &w->rt_, message] { rt->fail(message); });
    return;
  }
  std::fprintf(stderr, "ERROR: the web process of the window \"%s\" %s; loading the page again\n",
               w->label().c_str(), what);
  std::fflush(stderr);
  // The page reloads at the configured URL, not at the document it had navigated to.
  webkit_web_view_load_uri(w->web_view_, page_uri(w->config_.url).c_str());
}

}  // namespace shell::gtk
