/*
 * Opens URLs and reveals files for the page through the desktop's default handlers. open_url
 * refuses a "with" argument, control characters and URLs outside the call's url glob scope, then
 * launches the default handler asynchronously. reveal_item_in_dir resolves each absolute path with
 * realpath and asks the FileManager1 service on the session bus to show the resulting file URIs.
 * If the bus or that call fails, it opens the folder of the first item instead. Each async step
 * carries its state on the heap, freed by the callback that finishes it.
 */
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/scopes.hpp"
#include "core/url_pattern.hpp"
#include "gtk/gobject_ptr.hpp"
#include "scripts/opener.js.hpp"
#include "services/test_record.hpp"
#include "shell/args.hpp"
#include "shell/paths.hpp"
#include "shell/services.hpp"

namespace shell::services {
namespace {

// Launch context from the default GDK display; with no display it returns an empty pointer and the
// launch goes without one.
GObjectPtr<GAppLaunchContext> launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  return GObjectPtr<GAppLaunchContext>::adopt(
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

// Heap state for one async launch, freed by its callback.
struct Launch {
  std::string failure;  // the refusal's lead: what was being done
  Responder responder;
};

void on_launched_default(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  ErrorSlot error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out()))
    launch->responder.resolve(nullptr);
  else
    refuse_later(launch->responder, launch->failure + error.message());
}

// The responder resolves with null on success, or is refused with failure followed by GLib's
// message.
void open_with_default(const std::string& uri, std::string failure, Responder responder) {
  auto context = launch_context();
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, on_launched_default,
                                          new Launch{std::move(failure), std::move(responder)});
}

// uris are the resolved items for ShowItems; parent_uri is the fallback, the folder of the first
// item.
struct RevealRequest {
  std::vector<std::string> uris;
  std::string parent_uri;
  Responder responder;
};

// Opens that folder with the default handler; its failure text begins with "failed to reveal item:
// ".
void reveal_fallback(std::unique_ptr<RevealRequest> request) {
  open_with_default(request->parent_uri, "failed to reveal item: ", std::move(request->responder));
}

// Any D-Bus error, such as no owner of the FileManager1 name, falls back to opening the folder.
void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  ErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (reply) {
    request->responder.resolve(nullptr);
    return;
  }
  reveal_fallback(std::move(request));
}

// Gets the session bus, then calls ShowItems with the item URIs and an empty startup id; the
// request passes to on_show_items.
void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  ErrorSlot error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
  if (!bus) return reveal_fallback(std::move(request));
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& uri : request->uris) g_variant_builder_add(&items, "s", uri.c_str());
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items, request.release());
}

class OpenerService final : public Service {
 public:
  std::string name() const override { return "opener"; }
  std::vector<std::string> init_scripts() const override { return {scripts::kLinkClick}; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "open_url") {
      open_url(call);
      return true;
    }
    if (command == "reveal_item_in_dir") {
      reveal(call);
      return true;
    }
    return false;
  }

 private:
  void open_url(Invoke& call) {
    const std::string url = text_arg(call, "url");
    // Launching a program the page names is not part of the service.
    if (optional_arg(call, "with"))
      throw bad_arg(call, "with", "opening with a named application is not supported");
    // GLib would open the text up to a NUL, not the text the scope matched.
    if (has_control_character(url)) throw Refusal(control_character_refusal("Not allowed to open url", url));
    // Checked against the call's url glob scope before anything launches.
    if (!glob_scope_allows(call.scope, "url", url)) throw Refusal("Not allowed to open url " + url);
#ifdef SHELL_TEST_SEAMS
    // In test builds a recorded call resolves without launching anything.
    if (record_test_call("opener", "open_url", args_of(call))) return call.responder.resolve(nullptr);
#endif
    open_with_default(url, "failed to open url: ", std::move(call.responder));
  }

  void reveal(Invoke& call) {
    std::vector<std::string> paths;
    // paths takes precedence over path; non-string entries are skipped silently, and if nothing
    // usable is left the call is refused.
    if (const Json* many = optional_arg(call, "paths"); many && many->is_array()) {
      for (const auto& p : *many)
        if (p.is_string()) paths.push_back(p.get<std::string>());
    } else if (const Json* one = optional_arg(call, "path"); one && one->is_string()) {
      paths.push_back(one->get<std::string>());
    }
    if (paths.empty()) throw bad_arg(call, "paths", "command reveal_item_in_dir missing required key paths");
    auto request = std::make_unique<RevealRequest>();
    std::string parent;
    for (const auto& path : paths) {
      // Each path must be absolute and usable before it is resolved; the first failing one refuses
      // the whole call.
      if (!g_path_is_absolute(path.c_str())) throw Refusal("path must be absolute: " + path);
      if (auto why = shell::paths::unusable_reason(path))
        throw Refusal("cannot reveal " + path + ": " + std::string(*why));
      // The item as the kernel finds it: a file written with a trailing "/"
      // names nothing, and only the folder that holds the item is opened.
      MallocCharPtr resolved(::realpath(path.c_str(), nullptr));
      if (!resolved) {
        const int err = errno;
        throw Refusal("cannot reveal " + path + ": " + std::strerror(err));
      }
      GCharPtr uri(g_filename_to_uri(resolved.get(), nullptr, nullptr));
      if (!uri) throw Refusal("cannot reveal " + path + ": not a valid path");
      request->uris.emplace_back(uri.get());
      // Only the first item's folder is kept for the fallback.
      if (parent.empty()) {
        GCharPtr dir(g_path_get_dirname(resolved.get()));
        parent = dir.get();
      }
    }
    if (!g_file_test(parent.c_str(), G_FILE_TEST_IS_DIR))
      throw Refusal("cannot reveal " + paths.front() + ": its folder " + parent + " is not a directory");
    GCharPtr parent_uri(g_filename_to_uri(parent.c_str(), nullptr, nullptr));
    if (!parent_uri) throw Refusal("cannot reveal " + paths.front() + ": not a valid path");
    request->parent_uri = parent_uri.get();
#ifdef SHELL_TEST_SEAMS
    if (record_test_call("opener", "reveal_item_in_dir", args_of(call)))
      return call.responder.resolve(nullptr);
#endif
    request->responder = std::move(call.responder);
    // From here the request belongs to the chain of bus callbacks.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, request.release());
  }
};

}  // namespace

std::unique_ptr<Service> opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace shell::services
