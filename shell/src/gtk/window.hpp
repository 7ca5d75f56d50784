// One native window: a GtkWindow holding the default menu bar and a web view
// whose page talks to the host through the bridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/frame_socket.hpp"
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

  // The document the view last committed in its main frame, as the host saw
  // it: what the page's calls are judged by, whatever the web process says.
  enum class Committed { nothing, app, foreign };
  Committed committed() const { return committed_; }
  // Runs `then` once the view has committed its first document: a call can
  // come in before the host has seen the commit of the page that made it.
  void after_first_commit(std::function<void()> then);
  // The page's channel hung up (its web process ended, or it broke the
  // stream): the binding ends, and the next web process asks anew.
  void channel_closed(const channel::FrameSocket* socket);

 private:
  // One entry of a menu: a separator when `run` is null. A '&' marks the
  // mnemonic letter.
  struct MenuItem {
    std::string title;
    void (*run)(Window&) = nullptr;
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
  };
  struct Menu {
    std::string title;
    std::vector<MenuItem> items;
  };
  // The default menu bar, as data.
  static std::vector<Menu> menus(const std::string& app_name);

  void add_user_scripts();
  void make_web_view();
  GtkWidget* build_menu_bar();
  GtkWidget* menu_entry(const MenuItem& item);
  void show_about();
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* ev, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);

  Runtime& rt_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* web_view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<GtkAccelGroup> accel_;
  GdkWindowState state_ = GdkWindowState(0);
  Committed committed_ = Committed::nothing;
  std::vector<std::function<void()>> before_first_commit_;
  bool destroyed_ = false;
  // The host end of the page's call channel, bound to this window.
  std::shared_ptr<channel::FrameSocket> channel_;
  // When the page's web process last ended (monotonic µs; 0: never).
  gint64 process_ended_ = 0;
};

}  // namespace shell::gtk
