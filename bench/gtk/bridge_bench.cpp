// Host-call round trips through the whole channel (extension, socket, run
// key, argument parsing, permission check, service, answer) against bare
// script-message round trips with reply in the same web view, the way host
// calls travelled before the channel. Prints the figures and exits.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_page.hpp"
#include "channel/frame_socket.hpp"
#include "context.hpp"
#include "gtk/runtime.hpp"
#include "gtk/window.hpp"
#include "handle_invoke.hpp"
#include "services/builtin.hpp"

namespace {

// Size of the large text reply; main fills g_big with JSON records until it is about this many
// bytes.
constexpr std::size_t kBigReply = std::size_t{78} * 1024 * 1024;
// The host-side floor from socket_round_trip_us, taken before the runtime starts; the page reads
// it through plugin:bench|round_trip to print its second ratio.
double g_round_trip_us = 0;  // measured at start

// For each case the page warms both paths with a tenth of the calls, then runs rounds that time
// the bare path and then the channel, and prints the median per-call time of each; the small case
// is also set against the socket round trip. The page polls for the bare handler because main
// registers it from an idle callback, and the run ends with plugin:bench|quit.
const char* kPage = R"HTML(<!doctype html><title>bridge bench</title><script>
const I = window.__SHELL_INTERNALS__;
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
async function time(fn, n) {
  const t0 = performance.now();
  for (let i = 0; i < n; i++) await fn();
  return ((performance.now() - t0) * 1000) / n;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
(async () => {
  while (!window.webkit.messageHandlers.bare) await wait(10);
  const bare = window.webkit.messageHandlers.bare;
  // [name, calls a round, rounds, goal for channel / bare]
  const cases = [
    ["small reply (plugin:app|name)", 3000, 7, 0.25, () => I.invoke("plugin:app|name"), () => bare.postMessage(["k", "small", "{}", null])],
    ["78 MiB listing-sized text reply", 2, 3, 0.3, () => I.invoke("plugin:bench|text"), () => bare.postMessage(["k", "text", "{}", null])],
  ];
  const sizes = [(await I.invoke("plugin:bench|text")).length, (await bare.postMessage(["k", "text", "{}", null])).length];
  if (sizes[0] !== sizes[1]) console.log("BENCH size mismatch " + sizes);
  for (const [name, n, rounds, goal, shell, plain] of cases) {
    await time(shell, Math.ceil(n / 10)); await time(plain, Math.ceil(n / 10));
    const s = [], b = [];
    for (let round = 0; round < rounds; round++) { b.push(await time(plain, n)); s.push(await time(shell, n)); }
    const ms = median(s), mb = median(b);
    console.log(`BENCH ${name}: channel ${ms.toFixed(1)} us, bare script message ${mb.toFixed(1)} us, ` +
                `ratio ${(ms / mb).toFixed(3)} (goal <= ${goal}; median of ${rounds} rounds of ${n})`);
    if (n === cases[0][1]) {
      const rt = await I.invoke("plugin:bench|round_trip");
      console.log(`BENCH small reply against a socketpair round trip between two GLib loops: channel ` +
                  `${ms.toFixed(1)} us, round trip ${rt.toFixed(1)} us, ratio ${(ms / rt).toFixed(2)} (goal <= 1.5)`);
    }
  }
  // A large byte body from the page: twice the size, about twice the time.
  const body = (mib) => { const b = new Uint8Array(mib << 20); b.fill(7); return b; };
  const bodies = [body(32), body(64)];
  const took = [];
  for (const b of bodies) {
    if ((await I.invoke("plugin:bench|size", b)) !== b.length) console.log("BENCH body size mismatch");
    const t = [];
    for (let round = 0; round < 3; round++) t.push((await time(() => I.invoke("plugin:bench|size", b), 1)) / 1000);
    took.push(median(t));
  }
  console.log(`BENCH byte body: 32 MiB ${took[0].toFixed(1)} ms, 64 MiB ${took[1].toFixed(1)} ms, ` +
              `ratio ${(took[1] / took[0]).toFixed(2)} (goal <= 2.5; median of 3)`);
  await I.invoke("plugin:bench|quit");
})();
</script>)HTML";

// Serves the plugin:bench commands the page calls; main grants each of them by copying the
// permission entry of plugin:app|name.
class BenchService final : public shell::Service {
 public:
  explicit BenchService(const std::string& text) : text_(text) {}
  std::string name() const override { return "bench"; }
  // Returns true when the command is one of its four and has been answered, and false for any
  // other command.
  bool handle(const std::string& command, shell::Invoke& call) override {
    if (command == "text") {
      call.responder.resolve_text(text_);
    } else if (command == "round_trip") {
      call.responder.resolve(g_round_trip_us);
    } else if (command == "size") {
      // Answers with the byte count of a byte body; a JSON body gets null, which the page reports
      // as a size mismatch.
      const auto* bytes = std::get_if<shell::Bytes>(&call.body);
      call.responder.resolve(bytes ? shell::Json(bytes->size()) : shell::Json(nullptr));
    } else if (command == "quit") {
      call.responder.resolve(nullptr);
      // The 50 ms delay gives the main loop time to deliver the reply that was just resolved
      // before the process exits.
      g_timeout_add(
          50, [](gpointer) -> gboolean { std::exit(0); }, nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  // This is a reference, not a copy: it is bound to g_big, which lives for the whole process.
  const std::string& text_;
};

// Built once in main and used by both paths: BenchService answers with it and on_bare returns it,
// so the two replies have the same size.
std::string g_big;

// One byte there and back over a socketpair between two GLib loops (this
// thread's and another's): the floor under a host call. Median of 7 rounds.
double socket_round_trip_us() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  // The echo side has its own context and loop, run on a second thread, so each byte crosses
  // between two loops.
  struct Echo {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    int fd;
  } echo{.fd = pair[1]};
  GSource* source = g_unix_fd_source_new(echo.fd, G_IO_IN);
  // Echoes each byte back on the same end; a failed or short read or write removes the source.
  g_source_set_callback(source, G_SOURCE_FUNC(+[](gint fd, GIOCondition, gpointer) -> gboolean {
                          char byte;
                          if (::read(fd, &byte, 1) == 1 && ::write(fd, &byte, 1) == 1)
                            return G_SOURCE_CONTINUE;
                          return G_SOURCE_REMOVE;
                        }),
                        nullptr, nullptr);
  g_source_attach(source, echo.context);
  g_source_unref(source);
  // The echo thread pushes the context as its thread default first, then runs the loop the echo
  // source was attached to.
  std::thread thread([&] {
    g_main_context_push_thread_default(echo.context);
    g_main_loop_run(echo.loop);
  });
  bool back = false;
  // Watches on this thread's default context and sets the flag once the echoed byte has been read
  // back.
  guint watch = g_unix_fd_add(
      pair[0], G_IO_IN,
      [](gint fd, GIOCondition, gpointer flag) -> gboolean {
        char byte;
        *static_cast<bool*>(flag) = ::read(fd, &byte, 1) == 1;
        return G_SOURCE_CONTINUE;
      },
      &back);
  std::vector<double> rounds;
  // Eight rounds of 3000 round trips; the first is dropped, leaving seven, and the median of those
  // (index 3 after sorting) is returned.
  for (int round = 0; round < 8; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000; ++i) {
      back = false;
      // Each trip writes one byte, then spins the default context until the watch has read the
      // echo.
      if (::write(pair[0], "x", 1) != 1) break;
      while (!back) g_main_context_iteration(nullptr, TRUE);
    }
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
    if (round > 0) rounds.push_back(spent.count() / 3000);  // the first warms up
  }
  g_source_remove(watch);
  // Quitting the echo loop lets the thread end so join can return; the fds are closed only after
  // that.
  g_main_loop_quit(echo.loop);
  thread.join();
  g_main_loop_unref(echo.loop);
  g_main_context_unref(echo.context);
  ::close(pair[0]);
  ::close(pair[1]);
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// A peer that announces a frame of `announced` bytes, then sends it one byte
// an event: what each byte costs the reading end's main loop, in µs.
double dribbled_byte_us(std::uint32_t announced, std::size_t& bytes) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  shell::UniqueFd reading(pair[0]), writing(pair[1]);
  const int watched = reading.get();
  bool closed = false;
  // The FrameSocket on the reading end does its reading on this thread's default context; it
  // ignores frames and only records a close.
  shell::channel::FrameSocket reader(
      std::move(reading), [](const shell::channel::Frame&, shell::UniqueFd) {},
      [&](const std::string&) { closed = true; });
  // Starts from a real bytes-answer header and overwrites its first four bytes, little-endian,
  // with `announced`: for 65536 they become 00 00 01 00, so the reader expects 64 KiB of payload.
  std::string header = shell::channel::encode_answer(1, shell::channel::FrameKind::bytes, "");
  for (int i = 0; i < 4; ++i) header[std::size_t(i)] = char((announced >> (8 * i)) & 0xff);
  // Spins the default context until the socket has no unread bytes, meaning the reader has taken
  // everything written, or until the reader closes.
  auto drain = [&] {
    int unread = 1;
    while (!closed && ioctl(watched, FIONREAD, &unread) == 0 && unread > 0)
      g_main_context_iteration(nullptr, TRUE);
  };
  if (::write(writing.get(), header.data(), header.size()) != ssize_t(header.size())) return -1;
  // Draining the header before t0 keeps its cost out of the per-byte figure.
  drain();
  const auto t0 = std::chrono::steady_clock::now();
  std::chrono::duration<double, std::micro> spent{};
  // Stops at 20000 bytes, at two seconds, or when the reader closes, whichever comes first;
  // `bytes` tells the caller how many were sent.
  for (bytes = 0; bytes < 20000 && spent < std::chrono::seconds(2) && !closed; ++bytes) {
    if (::write(writing.get(), "x", 1) != 1) break;
    drain();
    spent = std::chrono::steady_clock::now() - t0;
  }
  // Returns -1 when not a single byte was sent.
  return bytes ? spent.count() / double(bytes) : -1;
}

// Sets the per-byte cost into the largest frame the channel accepts against the cost into a 64 KiB
// frame; the printed goal keeps the large one within twice the small one.
void print_dribbling_peer() {
  std::size_t large_bytes = 0, small_bytes = 0;
  const double large = dribbled_byte_us(shell::channel::kMaxPayload, large_bytes);
  const double small = dribbled_byte_us(64 << 10, small_bytes);
  std::printf(
      "BENCH dribbling peer, one byte an event: %.1f us a byte into an announced 256 MiB frame (%zu bytes), "
      "%.1f us into a 64 KiB one (%zu bytes), ratio %.2f (goal <= 2)\n",
      large, large_bytes, small, small_bytes, large / small);
  std::fflush(stdout);
}

// The bare path: the page posts ["k", kind, "{}", null], and element 1 picks the reply, the whole
// of g_big for "text" and a short fixed name otherwise, returned through the same web view.
// Returning TRUE marks the message as answered by this reply.
gboolean on_bare(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* kind = jsc_value_object_get_property_at_index(message, 1);
  char* text = jsc_value_to_string(kind);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message),
                                          std::string_view(text) == "text" ? g_big.c_str() : "Kestrova");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  g_object_unref(kind);
  return TRUE;
}

}  // namespace

int main() {
  // Without a display no web view can be made, so the run stops with an error.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bridge_bench: no display\n");
    return 1;
  }
  // The two socket measurements run before the runtime exists, on the plain default context.
  print_dribbling_peer();
  g_round_trip_us = socket_round_trip_us();
  // A JSON text, as a listing reply would be.
  const std::string record =
      R"({"name":"file-0000.txt","is_directory":false,"size":1234,"time_modified":1700000000})";
  // Each record takes its own size plus one byte for a comma, so this many records, with the
  // brackets, come to about kBigReply bytes.
  const std::size_t count = kBigReply / (record.size() + 1);
  g_big.reserve(count * (record.size() + 1) + 2);
  g_big.push_back('[');
  for (std::size_t i = 0; i < count; ++i) {
    if (i) g_big.push_back(',');
    g_big.append(record.data(), record.size());
  }
  g_big.push_back(']');

  shell::Context ctx = kestrova::build_generated_context(bench::page_assets(kPage));
  // The bench commands get the same permission entry as plugin:app|name, so they pass the
  // channel's permission check just as that call does; at() throws if that entry is missing.
  ctx.acl.allowed["plugin:bench|text"] = ctx.acl.allowed.at("plugin:app|name");
  ctx.acl.allowed["plugin:bench|round_trip"] = ctx.acl.allowed.at("plugin:app|name");
  ctx.acl.allowed["plugin:bench|size"] = ctx.acl.allowed.at("plugin:app|name");
  ctx.acl.allowed["plugin:bench|quit"] = ctx.acl.allowed.at("plugin:app|name");
  std::vector<std::unique_ptr<shell::Service>> services;
  // BenchService answers from g_big, so its text reply matches the one on_bare gives.
  services.push_back(std::make_unique<BenchService>(g_big));
  // With the built-ins, as the builder makes them: the page's calls to the
  // app service are part of what is measured.
  auto* rt =
      new shell::gtk::Runtime(std::move(ctx), "bench-key",
                              shell::services::with_builtins(std::move(services)), kestrova::handle_invoke);
  rt->setup_services();
  // After the windows exist (they are made at default priority).
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        auto* runtime = static_cast<shell::gtk::Runtime*>(p);
        WebKitUserContentManager* ucm =
            webkit_web_view_get_user_content_manager(runtime->window("main")->web_view());
        // The detailed signal sends only messages for the "bare" handler to on_bare; registering
        // in the default world creates window.webkit.messageHandlers.bare, which the page polls
        // for.
        g_signal_connect(ucm, "script-message-with-reply-received::bare", G_CALLBACK(on_bare), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
        // Runs once: the handler is registered a single time.
        return G_SOURCE_REMOVE;
      },
      rt, nullptr);
  // Runs until plugin:bench|quit exits the process.
  rt->run();
}
