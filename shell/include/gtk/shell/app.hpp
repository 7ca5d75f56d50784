// Building and running an application on the shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/config.hpp"
#include "shell/invoke.hpp"
#include "shell/service.hpp"

namespace shell {

class Application;

class Builder {
 public:
  // Draws the per-run call key from the OS; aborts when it cannot.
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& service(std::unique_ptr<Service> service);
  Builder& invoke_handler(InvokeHandler handler);
  // Adds the built-in services, initialises every registered service in order.
  // Aborts with a message on failure.
  Application build(Context context);

 private:
  friend class Application;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Application {
 public:
  Application(Application&&) noexcept;
  ~Application();
  // Runs the event loop on the calling (main) thread; creates the configured
  // windows when the loop is ready; runs the exit hooks and ends the process
  // with status 0 when the last window closes. Never returns.
  [[noreturn]] void run();

 private:
  friend class Builder;
  struct Impl;
  explicit Application(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The name shell::fatal reports for the calling thread (the system's thread
// name is left alone, so the main thread keeps the program's name).
void set_thread_name(const std::string& name);

// "file:line" of the caller, for fatal's `where`. The builtins rather than
// std::source_location, which clang 14 (the tidy step) cannot parse.
std::string here(const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Writes "<thread name> at <where>: <message>" to stderr and aborts.
[[noreturn]] void fatal(const std::string& where, const std::string& message);

}  // namespace shell
