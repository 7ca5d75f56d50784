// The running application behind shell::Application: the web context, the
// windows, the services and the event listeners of the pages. Main thread only,
// except post().
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_origin.hpp"
#include "gtk/gobject_ptr.hpp"
#include "shell/app.hpp"
#include "shell/service.hpp"

namespace shell::gtk {

class ExtensionDir;
class Window;

class Runtime final : public AppHandle {
 public:
  Runtime(Context context, std::string run_key, std::vector<std::unique_ptr<Service>> services,
          InvokeHandler handler);
  ~Runtime() override;

  // AppHandle
  const Context& context() const override { return context_; }
  std::string app_cache_dir() const override { return cache_dir_; }
  void emit(const std::string& event, const Json& payload, const std::string& target_label = {}) override;
  std::uint64_t add_listener(PageListener listener) override;
  void remove_listener(std::uint64_t id) override;
  std::vector<std::string> window_labels() const override;
  void* native_window(const std::string& label) const override;
  void* native_web_view(const std::string& label) const override;
  void post(std::function<void()> fn) override;

  // Runs setup of every service in order; aborts when one throws.
  void setup_services();
  [[noreturn]] void run();

  const std::string& run_key() const { return run_key_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  bool automated() const { return automated_; }
  GdkPixbuf* default_icon() const { return default_icon_.get(); }
  const std::vector<Service*>& services_in_order() const { return ordered_; }
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  Window* window(const std::string& label) const;

  // A checked call from a page, served by a service or the dispatcher.
  void dispatch(Invoke call);
  // Calls page callback `handler` in the web view labelled `webview_label`.
  void call_page_callback(const std::string& webview_label, std::uint64_t handler, const Json& payload);

  // A new document in that web view: its callbacks are gone.
  void drop_listeners_of(const std::string& webview_label);

  // A call of a page waiting for its answer; `refuse` answers it with a
  // refusal text. The channel that carries the call settles it once answered.
  std::uint64_t add_pending_call(const std::string& webview_label,
                                 std::function<void(const std::string&)> refuse);
  void settle_pending_call(std::uint64_t id);
  // The web process of that web view is gone: its pending calls are refused
  // and its listeners end.
  void page_gone(const std::string& webview_label);
  // Shows `message` in a native error box, then ends the application through
  // its exit steps, with a failure status.
  void fail(const std::string& message);

  void window_destroyed(const std::string& label);
  void quit();
  // The display is gone and GTK cannot go on: the exit steps run at once and
  // the process ends.
  [[noreturn]] void display_lost();

 private:
  void create_windows();
  void setup_automation();
  void setup_web_extension();
  void exit_application();

  Context context_;
  std::string run_key_;
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<Service*> ordered_;
  std::map<std::string, Service*> by_name_;
  InvokeHandler handler_;
  std::string cache_dir_;
  std::thread::id main_thread_;

  std::unique_ptr<ExtensionDir> extension_dir_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<GdkPixbuf> default_icon_;
  bool automated_ = false;
  bool windows_created_ = false;
  bool exiting_ = false;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::vector<std::string> window_order_;

  std::vector<PageListener> listeners_;
  std::uint64_t next_listener_ = 1;

  struct PendingCall {
    std::string webview_label;
    std::function<void(const std::string&)> refuse;
  };
  std::map<std::uint64_t, PendingCall> pending_calls_;
  std::uint64_t next_pending_call_ = 1;
  int exit_status_ = 0;
};

// The asset protocol of the application's pages on `context`.
void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets);

}  // namespace shell::gtk
