// A platform service: registered by name on the builder, initialised when the
// application is built, called with "plugin:<name>|<command>".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/args.hpp"
#include "shell/config.hpp"
#include "shell/invoke.hpp"

namespace shell {

class AppHandle;

// Thrown by Service::setup; start-up reports it as a service initialisation
// failure naming the service and aborts.
struct ServiceInitError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string name() const = 0;
  // Page scripts injected at document start, before the page's own scripts.
  virtual std::vector<std::string> init_scripts() const { return {}; }
  // Called once when the application is built, in registration order.
  virtual void setup(AppHandle& app) { (void)app; }
  // Called once in registration order when the main loop is up and the
  // display is open, before the windows exist.
  virtual void on_run() {}
  // Serves one granted command; returns false when the command is unknown
  // (the shell then rejects with "Command <command> not found"). Refuses a
  // call by throwing before answering it (see serve_or_reject).
  virtual bool handle(const std::string& command, Invoke& call) = 0;
  // Called in registration order when the application exits.
  virtual void on_exit() {}
};

// A page callback that listens for one event.
struct PageListener {
  std::uint64_t id = 0;
  std::string event;
  std::optional<std::string> target_label;  // none: any target
  std::string webview_label;                // where the handler lives
  std::uint64_t handler = 0;                // page callback number
};

// What services may use of the running application. Lives on the main thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const Context& context() const = 0;
  // The user's cache folder joined with the identifier.
  virtual std::string app_cache_dir() const = 0;
  // Emits an event to the page listeners of `target_label` (empty: all).
  virtual void emit(const std::string& event, const Json& payload, const std::string& target_label = {}) = 0;
  // Adds a listener (its id is ignored) and returns its new id.
  virtual std::uint64_t add_listener(PageListener listener) = 0;
  virtual void remove_listener(std::uint64_t id) = 0;
  // The labels of the open windows, in the order they were created.
  virtual std::vector<std::string> window_labels() const = 0;
  // Native handle of a window by label (a GtkWindow*), nullptr when absent.
  virtual void* native_window(const std::string& label) const = 0;
  // Native handle of a window's web view by label (a WebKitWebView*), nullptr
  // when absent.
  virtual void* native_web_view(const std::string& label) const = 0;
  // Runs `fn` on the main thread (from any thread).
  virtual void post(std::function<void()> fn) = 0;
};

}  // namespace shell
