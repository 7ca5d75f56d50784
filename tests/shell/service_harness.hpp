// Driving a platform service without the window: a fake application handle,
// calls answered through the main loop, and scratch folders.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/service.hpp"

namespace shell::testing {

// Takes the place of the application handle: it reports a context and the cache folder given at
// construction, while emit, listeners and window lookups do nothing or return empty values and
// null pointers; only post has behaviour.
class FakeApp final : public AppHandle {
 public:
  explicit FakeApp(std::string cache_dir) : cache_dir_(std::move(cache_dir)) {}
  const Context& context() const override { return context_; }
  std::string app_cache_dir() const override { return cache_dir_; }
  void emit(const std::string&, const Json&, const std::string&) override {}
  std::uint64_t add_listener(PageListener) override { return 0; }
  void remove_listener(std::uint64_t) override {}
  std::vector<std::string> window_labels() const override { return {}; }
  void* native_window(const std::string&) const override { return nullptr; }
  void* native_web_view(const std::string&) const override { return nullptr; }
  // Queues fn as an idle source on the default main context; the callback runs it once and returns
  // G_SOURCE_REMOVE, after which the destroy notify deletes the heap copy of the function. Posted
  // work therefore runs only while something iterates the main loop, as wait below does.
  void post(std::function<void()> fn) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  // Public, and context() returns a reference to it, so a test can fill it in and a service
  // reading it later sees the change.
  Context context_;

 private:
  std::string cache_dir_;
};

// Filled in by the responder of start_call: done stays false until an answer arrives, and result
// holds whichever alternative the service answered with.
struct Reply {
  bool done = false;
  bool ok = false;
  InvokeResult result;

  // json() and bytes() use std::get and throw std::bad_variant_access on another alternative;
  // text() instead returns a marker string, so a wrong kind shows up as a readable mismatch.
  const Json& json() const { return std::get<Json>(result); }
  const Bytes& bytes() const { return std::get<Bytes>(result); }
  std::string text() const {
    const auto* t = std::get_if<TextReply>(&result);
    return t ? t->text : std::string("<not a text>");
  }
};

// Calls `command` on `service`; the answer may come later, on the main loop.
inline std::shared_ptr<Reply> start_call(Service& service, const std::string& command, InvokeBody body,
                                         CallScope scope = {},
                                         std::map<std::string, std::string> headers = {}) {
  // Shared with the responder closure, so the reply outlives start_call even when the service
  // answers later from the main loop.
  auto reply = std::make_shared<Reply>();
  Invoke call;
  // The routed form is "plugin:<service name>|<command>", while handle() below receives only the
  // bare command.
  call.command = "plugin:" + service.name() + "|" + command;
  call.body = std::move(body);
  call.headers = std::move(headers);
  call.window_label = call.webview_label = "main";
  call.scope = std::move(scope);
  call.responder = Responder([reply](bool ok, InvokeResult result) {
    reply->done = true;
    reply->ok = ok;
    reply->result = std::move(result);
  });
  // Fails the test, naming the command, when serve_or_reject returns false; call is captured by
  // reference and handle may move its responder out.
  EXPECT_TRUE(serve_or_reject(call, [&] { return service.handle(command, call); })) << command;
  return reply;
}

// Runs the main loop until the call is answered (ten seconds at most).
inline Reply wait(const std::shared_ptr<Reply>& reply) {
  // Deadline on the monotonic clock in microseconds: 10 * G_USEC_PER_SEC = 10,000,000 past now.
  gint64 deadline = g_get_monotonic_time() + gint64{10} * G_USEC_PER_SEC;
  while (!reply->done && g_get_monotonic_time() < deadline) {
    // Non-blocking iteration; when nothing was dispatched it sleeps 1 ms instead of spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  EXPECT_TRUE(reply->done) << "no answer within ten seconds";
  // Returns a copy; after a timeout it still carries done == false and ok == false from the
  // defaults.
  return *reply;
}

// Synchronous form: start_call followed by wait on the same reply.
inline Reply call(Service& service, const std::string& command, InvokeBody body, CallScope scope = {},
                  std::map<std::string, std::string> headers = {}) {
  return wait(start_call(service, command, std::move(body), std::move(scope), std::move(headers)));
}

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  // g_mkdtemp rewrites the XXXXXX in tmpl in place; if it fails, path_ stays empty.
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "shell-services-XXXXXX").string();
    path_ = g_mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~ScratchDir() {
    // Removal errors go into ec, so the destructor never throws.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Plain text join with "/"; nothing checks that name exists.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace shell::testing
