/*
 * Starts the host by taking the shell builder from host_builder, then building the generated
 * configuration on a thread with an 8 MiB stack. The two are combined into the application, and
 * its run call takes over. A failure while building the configuration goes to shell::fatal, not to
 * the caller as an exception.
 */
#include "run_application.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "context.hpp"
#include "host_builder.hpp"
#include "shell/app.hpp"
#include "shell/embedded.hpp"

namespace kestrova {
namespace {

constexpr std::size_t kConfigStack = std::size_t{8} * 1024 * 1024;

// Thread entry point. `out` points at the caller's empty optional, which is filled in place, so
// the context is never handed back through the thread's return value.
void* build_config(void* out) {
  shell::set_thread_name("config");
  pthread_setname_np(pthread_self(), "config");
  try {
    static_cast<std::optional<shell::Context>*>(out)->emplace(
        build_generated_context(shell::embedded_assets()));
  } catch (const std::exception& e) {
    shell::fatal(shell::here(), e.what());
  }
  return nullptr;
}

// The configuration is built on a thread of its own with a large stack and
// joined at once.
shell::Context generated_context() {
  std::optional<shell::Context> context;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_config, &context);
  pthread_attr_destroy(&attr);
  // If setting the stack size fails, pthread_create is skipped, so rc names whichever step failed.
  if (rc != 0) {
    shell::fatal(shell::here(), std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  if (!context) shell::fatal(shell::here(), "the configuration thread ended without a configuration");
  return std::move(*context);
}

}  // namespace

void run_application() {
  shell::Builder builder = host_builder();
  shell::Context context = generated_context();
  shell::Application app = builder.build(std::move(context));
  app.run();
}

}  // namespace kestrova
