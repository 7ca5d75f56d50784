// One native window: a GtkWindow holding the default menu bar and a web view
// whose page talks to the host through the bridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "gtk/gobject_ptr.hpp"
#include "shell/config.hpp"

namespace shell::gtk {

class Runtime;

class Window {
 public:
  // Throws std::runtime_error when the window cannot be made.
  Window(Runtime& rt, const WindowConfig& config);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return config_.label; }
  const std::string& webview_label() const { return config_.label; }
  const WindowConfig& config() const { return config_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return web_view_; }

  bool is_fullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
  bool is_minimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_always_on_top() const { return state_ & GDK_WINDOW_STATE_ABOVE; }

  void toggle_fullscreen();
  void toggle_maximize();
  void close();
  void evaluate(const std::string& script);
  void hold_unanswered(WebKitScriptMessageReply* reply);

 private:
  GtkWidget* build_menu_bar();
  void release_held();
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* ev, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  Runtime& rt_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* web_view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<GtkAccelGroup> accel_;
  GdkWindowState state_ = GdkWindowState(0);
  bool destroyed_ = false;
  // Calls that came without the run key: held unanswered (WebKit would
  // settle a released one) until the document that sent them is gone.
  std::vector<RefPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>> held_;
  // When the page's web process last ended (monotonic µs; 0: never).
  gint64 process_ended_ = 0;
};

}  // namespace shell::gtk
