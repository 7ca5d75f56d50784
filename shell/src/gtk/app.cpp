/*
 * Sets up the GTK host. A Builder collects services and an invoke handler and draws a random run
 * key. build hands all three to a gtk::Runtime, with the built-in services added, and sets the
 * services up before it wraps the runtime in an Application. run names the program for GLib, opens
 * the display and enters the runtime's loop. The file also supplies fatal, which reports the
 * thread name and place on stderr and then aborts.
 */
#include "shell/app.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gtk/runtime.hpp"
#include "services/builtin.hpp"

namespace shell {
namespace {

thread_local std::string t_thread_name;

// A name set through set_thread_name wins over the pthread name. Without either, the thread shows
// as "<unnamed>".
std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0]) return name;
  return "<unnamed>";
}

// Sixteen random bytes give a 32-character lowercase hex key. A short read continues where it
// stopped, EINTR retries, and any other failure is fatal.
std::string draw_run_key() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fatal(here(), std::string("could not draw the run key from getrandom: ") + std::strerror(errno));
    }
    got += std::size_t(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

}  // namespace

void set_thread_name(const std::string& name) { t_thread_name = name; }

std::string here(const char* file, int line) { return std::string(file) + ":" + std::to_string(line); }

void fatal(const std::string& where, const std::string& message) {
  // stdout is flushed first, so that its buffered output appears before the message.
  std::fflush(stdout);
  std::fprintf(stderr, "%s at %s: %s\n", current_thread_name().c_str(), where.c_str(), message.c_str());
  std::fflush(stderr);
  std::abort();
}

struct Builder::Impl {
  std::string run_key;
  std::vector<std::unique_ptr<Service>> services;
  // Until a handler is set, every invoke gets false.
  InvokeHandler handler = [](Invoke&) { return false; };
};

Builder::Builder() : impl_(std::make_unique<Impl>()) { impl_->run_key = draw_run_key(); }
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::service(std::unique_ptr<Service> service) {
  // A null service is dropped without notice.
  if (service) impl_->services.push_back(std::move(service));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  impl_->handler = std::move(handler);
  return *this;
}

struct Application::Impl {
  std::unique_ptr<gtk::Runtime> runtime;
};

// The key, services and handler are moved out, so a Builder is spent after build.
Application Builder::build(Context context) {
  auto runtime = std::make_unique<gtk::Runtime>(std::move(context), std::move(impl_->run_key),
                                                services::with_builtins(std::move(impl_->services)),
                                                std::move(impl_->handler));
  runtime->setup_services();
  auto impl = std::make_unique<Application::Impl>();
  impl->runtime = std::move(runtime);
  return Application(std::move(impl));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Application::Application(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run() {
  // The program name falls back to the executable's base name, or to "shell" when /proc/self/exe
  // cannot be read.
  if (!g_get_prgname()) {
    GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
    GCharPtr base(g_path_get_basename(exe ? exe.get() : "shell"));
    g_set_prgname(base.get());
  }
  const std::string& product = impl_->runtime->context().config.product_name;
  if (!product.empty()) g_set_application_name(product.c_str());
  // A plain main loop: no single-instance negotiation over D-Bus.
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal(here(), "Failed to setup app: cannot open the display");
  }
  impl_->runtime->run();
}

}  // namespace shell
