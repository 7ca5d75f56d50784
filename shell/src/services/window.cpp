// plugin:window|...: the title, the light/dark theme, the icon, maximizing,
// the read-only state of the native windows and the monitors they are on.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string_view>
#include <utility>

#include "gtk/gobject_ptr.hpp"
#include "services/builtin.hpp"
#include "shell/args.hpp"

namespace shell::services {
namespace {

// Raised while the application follows the system's theme and it changes.
constexpr const char* kThemeChangedEvent = "shell://theme-changed";

// Matches on the name's ending: "Adwaita-dark" and "Adwaita:dark" are dark, "Adwaita" is not, and
// a null name is light.
bool names_dark_theme(const char* name) {
  if (!name) return false;
  std::string_view n = name;
  return n.ends_with("-dark") || n.ends_with(":dark");
}

const char* theme_text(bool dark) { return dark ? "dark" : "light"; }

// The system's light or dark setting, and the theme the application has set.
// Setting a theme fixes the whole application's appearance: from then on the
// system's changes are not followed and raise no event.
class Theme {
 public:
  Theme() = default;
  // Not copyable: GTK's signal handlers and the D-Bus callbacks hold this object's address.
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;
  // Stops pending bus work first, then ends the portal subscription, then removes the GTK handlers
  // that were connected with this object as their data.
  ~Theme() {
    if (cancel_) g_cancellable_cancel(cancel_.get());
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
  }

  // The GTK settings are read before the first theme is fixed, so the application's own preference
  // can be restored later.
  void start(AppHandle& app, const std::optional<std::string>& configured) {
    app_ = &app;
    settings_ = gtk_settings_get_default();
    if (settings_) {
      g_object_get(settings_, "gtk-application-prefer-dark-theme", &initial_prefer_dark_, nullptr);
      g_signal_connect_swapped(settings_, "notify::gtk-theme-name",
                               G_CALLBACK(+[](Theme* t) { t->changed(); }), this);
      g_signal_connect_swapped(settings_, "notify::gtk-application-prefer-dark-theme",
                               G_CALLBACK(+[](Theme* t) { t->changed(); }), this);
    }
    // Seeds the last reported value with the system's state, so the first change compares against
    // what the page saw at start.
    reported_dark_ = system_dark();
    // Only "dark" fixes a dark theme; any other configured text fixes light.
    if (configured) set(*configured == "dark");
    watch_portal();
  }

  // A fixed theme wins; otherwise the system's current light or dark state is given.
  bool dark() const { return fixed_ ? *fixed_ : system_dark(); }

  void set(std::optional<bool> dark) {
    fixed_ = dark;
    if (!settings_) return;
    // set(true) writes TRUE and set(false) writes FALSE. set(nullopt) writes the preference
    // recorded at start, which gives GTK's own look back.
    const gboolean prefer = dark ? gboolean(*dark) : initial_prefer_dark_;
    gboolean current = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &current, nullptr);
    // GTK loads its theme anew at every write, even of the value it holds;
    // at start the page asks for the theme that is already there.
    if (bool(current) != bool(prefer)) {
      applying_ = true;
      g_object_set(settings_, "gtk-application-prefer-dark-theme", prefer, nullptr);
      applying_ = false;
    }
    // On returning to the system's theme, the value counted as reported becomes the current system
    // state. Any flip that happened while the theme was fixed therefore raises no event now.
    if (!dark) reported_dark_ = system_dark();
  }

 private:
  bool gtk_dark() const {
    // GTK_THEME overrides the theme name, so a dark variant named there decides the result before
    // the settings are read.
    if (names_dark_theme(g_getenv("GTK_THEME"))) return true;
    if (!settings_) return false;
    GCharPtr name;
    gboolean prefer = FALSE;
    char* raw = nullptr;
    // g_object_get gives a newly allocated copy of the theme name, which GCharPtr then frees.
    g_object_get(settings_, "gtk-theme-name", &raw, "gtk-application-prefer-dark-theme", &prefer, nullptr);
    name.reset(raw);
    return prefer || names_dark_theme(name.get());
  }

  // Once the portal has said dark or light it decides the result; with no portal answer, or with
  // "no preference", GTK's setting counts.
  bool system_dark() const { return portal_dark_ ? *portal_dark_ : gtk_dark(); }

  // Called by both GTK notifications and portal values. It emits to every window, and only when
  // the system's value differs from the one last reported. While fixed, or during this object's
  // own settings write, it does nothing.
  void changed() {
    if (fixed_ || applying_) return;
    const bool dark = system_dark();
    if (dark == reported_dark_) return;
    reported_dark_ = dark;
    for (const std::string& label : app_->window_labels())
      app_->emit(kThemeChangedEvent, theme_text(dark), label);
  }

  // org.freedesktop.appearance color-scheme: 1 prefers dark, 2 prefers light,
  // 0 has no preference (then GTK's own setting counts).
  void portal_value(GVariant* value) {
    GVariantPtr inner;
    // Strips any number of variant layers, so a value that arrives wrapped once or twice reads the
    // same. inner keeps each layer alive until the next one replaces it.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      inner.reset(g_variant_get_variant(value));
      value = inner.get();
    }
    // A value of any other type is ignored, leaving the portal's last answer in place.
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
    const guint32 scheme = g_variant_get_uint32(value);
    // Scheme 1 gives dark, 2 gives light, and 0 or any other number gives no portal answer, so
    // GTK's setting decides.
    portal_dark_ = scheme == 1   ? std::optional<bool>(true)
                   : scheme == 2 ? std::optional<bool>(false)
                                 : std::nullopt;
    changed();
  }

  // Asked only of a portal that is already running: starting one just to
  // read a setting would delay every start on machines without a desktop.
  void watch_portal() {
    // One cancellable covers both the bus lookup and the ReadOne call. A cancelled operation
    // finishes without a result, and both callbacks return before they touch the Theme.
    cancel_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_bus_get(
        G_BUS_TYPE_SESSION, cancel_.get(),
        +[](GObject*, GAsyncResult* result, gpointer self) {
          ErrorSlot error;
          GDBusConnection* bus = g_bus_get_finish(result, error.out());
          // Without a bus the Theme keeps no connection and makes no subscription, so the
          // destructor has nothing to undo there.
          if (!bus) return;  // no session bus: GTK's setting is all there is
          auto* t = static_cast<Theme*>(self);
          // Keeping the connection lets the destructor unsubscribe on it.
          t->bus_ = GObjectPtr<GDBusConnection>::adopt(bus);
          // The subscription is made before the value is read, so a change that comes during the
          // read is still delivered.
          t->subscription_ = g_dbus_connection_signal_subscribe(
              bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
              "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
              +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                  gpointer theme) {
                const char* ns = nullptr;
                const char* key = nullptr;
                GVariant* raw_value = nullptr;
                // ns and key point into params, while the value is a new reference that
                // GVariantPtr releases.
                g_variant_get(params, "(&s&sv)", &ns, &key, &raw_value);
                GVariantPtr value(raw_value);
                if (std::string_view(key) == "color-scheme")
                  static_cast<Theme*>(theme)->portal_value(value.get());
              },
              t, nullptr);
          g_dbus_connection_call(
              bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
              "org.freedesktop.portal.Settings", "ReadOne",
              g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
              G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, t->cancel_.get(),
              +[](GObject* source, GAsyncResult* call, gpointer theme) {
                ErrorSlot call_error;
                GVariantPtr reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), call, call_error.out()));
                // No reply comes when no portal is running, the 2000 ms timeout passes or the call
                // is cancelled; GTK's setting then stays in charge.
                if (!reply) return;
                // The reply has the type (v), so its only child is the setting's variant, which
                // portal_value unwraps.
                GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
                static_cast<Theme*>(theme)->portal_value(value.get());
              },
              t);
        },
        this);
  }

  AppHandle* app_ = nullptr;
  // GTK's settings object for the default screen; it may be null, and every use checks for that.
  GtkSettings* settings_ = nullptr;
  // The application's prefer-dark value before any theme was fixed; set(nullopt) writes it back.
  gboolean initial_prefer_dark_ = FALSE;
  // The theme set by the application; nullopt means the system's theme is followed.
  std::optional<bool> fixed_;
  std::optional<bool> portal_dark_;
  // The last system value that was reported or taken as known, so events fire only on real flips.
  bool reported_dark_ = false;
  // True only during set's own settings write, so the notification that write causes is not taken
  // for a system change.
  bool applying_ = false;
  GObjectPtr<GCancellable> cancel_;
  GObjectPtr<GDBusConnection> bus_;
  // Zero means no subscription was made.
  guint subscription_ = 0;
};

// A window as its commands see it.
struct Target {
  // Borrowed pointers and references, looked up for one command and valid while it runs; theme is
  // the service's single Theme.
  GtkWindow* window;
  GtkWidget* view;  // its web view
  const WindowConfig& config;
  Theme& theme;
};

GtkWidget* widget(const Target& w) { return GTK_WIDGET(w.window); }
int scale_of(const Target& w) { return gtk_widget_get_scale_factor(widget(w)); }
GdkDisplay* display_of(const Target& w) { return gtk_widget_get_display(widget(w)); }

// GDK's record of the window's state; nothing before the window is shown.
bool in_state(const Target& w, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(widget(w));
  return gdk && (gdk_window_get_state(gdk) & state);
}

// Converts GTK's logical pixels to physical ones: 800 by 600 at scale 2 gives 1600 by 1200.
Json size_of(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}
Json point_of(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// A monitor in physical pixels, as the window's sizes and positions are.
Json monitor_of(GdkMonitor* monitor) {
  // Callers pass whatever GDK found, so a missing monitor becomes JSON null.
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{0, 0, 0, 0}, work{0, 0, 0, 0};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  // GDK may not know the model, and then the name is null.
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? Json(model) : Json(nullptr)},
      {"position", point_of(geometry.x, geometry.y, scale)},
      {"size", size_of(geometry.width, geometry.height, scale)},
      {"workArea",
       {{"position", point_of(work.x, work.y, scale)}, {"size", size_of(work.width, work.height, scale)}}},
      {"scaleFactor", scale}};
}

// The monitor whose physical area holds the point, if any.
GdkMonitor* monitor_at(GdkDisplay* display, double x, double y) {
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g{0, 0, 0, 0};
    gdk_monitor_get_geometry(monitor, &g);
    // GDK's geometry is logical and is scaled before it is compared with the physical point. Ends
    // are excluded: with one monitor at x 0 and 1920 wide at scale 1, the point x 1920 belongs to
    // the next monitor.
    if (x >= g.x * scale && x < (g.x + g.width) * scale && y >= g.y * scale && y < (g.y + g.height) * scale)
      return monitor;
  }
  return nullptr;
}

// The window icon from the bytes of an image file (PNG, JPEG, ICO and the
// other formats GdkPixbuf reads).
Json set_icon(const Target& w, const Invoke& call) {
  const Json* value = optional_arg(call, "value");
  std::string bytes;
  if (value && value->is_array()) {
    for (const Json& b : *value) {
      // The loop stops at the first element that is not a byte, and the size check below catches
      // that: [137, 300, 78] keeps one byte of three and is refused.
      if (!b.is_number_unsigned() || b.get<unsigned>() > 255) break;
      bytes.push_back(char(b.get<unsigned>()));
    }
  }
  // An absent value, an empty array and anything that is not an array all leave bytes empty, so
  // value is only read here when it exists.
  if (bytes.empty() || bytes.size() != value->size()) {
    throw bad_arg(call, "value", "expected the image's bytes, numbers 0-255");
  }
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  ErrorSlot error;
  // When the write fails, its error already fills the slot, so the close below reports into it
  // only after a successful write.
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                               bytes.size(), error.out());
  // A loader must be closed even after a failed write.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? error.out() : nullptr);
  // A picture is taken only when both the write and the close succeeded; a closed loader may still
  // hold no picture.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf) {
    throw Refusal(std::string("the icon is not an image: ") +
                  (error ? error.message() : "no picture in the data"));
  }
  gtk_window_set_icon(w.window, pixbuf);
  return nullptr;
}

Json set_theme(const Target& w, const Invoke& call) {
  const Json* value = optional_arg(call, "value");
  // Null or an absent value returns the application to the system's theme. Only the exact texts
  // "light" and "dark" are taken, so "Dark" is refused.
  if (value && !(value->is_string() && (*value == "light" || *value == "dark"))) {
    throw bad_arg(call, "value", "expected \"light\", \"dark\" or null");
  }
  // Every window's Target shares the one Theme, so this call changes the look of every window.
  w.theme.set(value ? std::optional<bool>(*value == "dark") : std::nullopt);
  return nullptr;
}

using Getter = Json (*)(const Target&);
using Action = Json (*)(const Target&, const Invoke&);

// The read-only commands.
constexpr std::pair<std::string_view, Getter> kGetters[] = {
    {"title",
     [](const Target& w) -> Json {
       // A window that never had a title gives an empty string instead of null.
       const char* t = gtk_window_get_title(w.window);
       return t ? t : "";
     }},
    {"theme", [](const Target& w) -> Json { return theme_text(w.theme.dark()); }},
    {"scale_factor", [](const Target& w) -> Json { return scale_of(w); }},
    {"inner_size",
     [](const Target& w) -> Json {
       // The inner size is the web view's allocation scaled by the view's own factor, not the
       // window's size.
       return size_of(gtk_widget_get_allocated_width(w.view), gtk_widget_get_allocated_height(w.view),
                      gtk_widget_get_scale_factor(w.view));
     }},
    {"outer_size",
     [](const Target& w) -> Json {
       GdkRectangle frame{0, 0, 0, 0};
       // Frame extents include the decorations. Before the window is realized there is no
       // GdkWindow, and the fallback size leaves them out.
       if (GdkWindow* gdk = gtk_widget_get_window(widget(w))) {
         gdk_window_get_frame_extents(gdk, &frame);
       } else {
         gtk_window_get_size(w.window, &frame.width, &frame.height);
       }
       return size_of(frame.width, frame.height, scale_of(w));
     }},
    {"inner_position",
     [](const Target& w) -> Json {
       int x = 0, y = 0;
       // The view's origin on the screen; it stays at 0,0 until the view has a GdkWindow.
       if (GdkWindow* gdk = gtk_widget_get_window(w.view)) gdk_window_get_origin(gdk, &x, &y);
       return point_of(x, y, scale_of(w));
     }},
    {"outer_position",
     [](const Target& w) -> Json {
       int x = 0, y = 0;
       gtk_window_get_position(w.window, &x, &y);
       return point_of(x, y, scale_of(w));
     }},
    {"is_fullscreen", [](const Target& w) -> Json { return in_state(w, GDK_WINDOW_STATE_FULLSCREEN); }},
    {"is_maximized", [](const Target& w) -> Json { return bool(gtk_window_is_maximized(w.window)); }},
    {"is_minimized", [](const Target& w) -> Json { return in_state(w, GDK_WINDOW_STATE_ICONIFIED); }},
    {"is_focused", [](const Target& w) -> Json { return bool(gtk_window_is_active(w.window)); }},
    {"is_decorated", [](const Target& w) -> Json { return bool(gtk_window_get_decorated(w.window)); }},
    {"is_resizable", [](const Target& w) -> Json { return bool(gtk_window_get_resizable(w.window)); }},
    {"is_maximizable",
     [](const Target& w) -> Json {
       // Needs the same two conditions that internal_toggle_maximize checks.
       return w.config.maximizable && bool(gtk_window_get_resizable(w.window));
     }},
    {"is_minimizable", [](const Target& w) -> Json { return w.config.minimizable; }},
    {"is_closable", [](const Target& w) -> Json { return bool(gtk_window_get_deletable(w.window)); }},
    {"is_visible", [](const Target& w) -> Json { return bool(gtk_widget_get_visible(widget(w))); }},
    {"is_enabled", [](const Target& w) -> Json { return bool(gtk_widget_get_sensitive(widget(w))); }},
    {"is_always_on_top", [](const Target& w) -> Json { return in_state(w, GDK_WINDOW_STATE_ABOVE); }},
    {"available_monitors",
     [](const Target& w) -> Json {
       GdkDisplay* display = display_of(w);
       Json all = Json::array();
       for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
         all.push_back(monitor_of(gdk_display_get_monitor(display, i)));
       return all;
     }},
    {"current_monitor",
     [](const Target& w) -> Json {
       GdkWindow* gdk = gtk_widget_get_window(widget(w));
       // A window that has not been shown has no GdkWindow, and the answer is null.
       return gdk ? monitor_of(gdk_display_get_monitor_at_window(display_of(w), gdk)) : Json(nullptr);
     }},
    {"primary_monitor",
     [](const Target& w) -> Json { return monitor_of(gdk_display_get_primary_monitor(display_of(w))); }},
    {"cursor_position",
     [](const Target& w) -> Json {
       GdkSeat* seat = gdk_display_get_default_seat(display_of(w));
       GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
       // Refused when the display has no default seat or the seat has no pointer.
       if (!pointer) throw Refusal("there is no pointer device");
       int x = 0, y = 0;
       gdk_device_get_position(pointer, nullptr, &x, &y);
       return point_of(x, y, scale_of(w));
     }},
};

// The commands that change the window or read an argument.
constexpr std::pair<std::string_view, Action> kActions[] = {
    {"set_title",
     [](const Target& w, const Invoke& call) -> Json {
       gtk_window_set_title(w.window, text_arg(call, "value").c_str());
       return nullptr;
     }},
    {"set_theme", set_theme},
    {"set_icon", set_icon},
    {"monitor_from_point",
     [](const Target& w, const Invoke& call) -> Json {
       // The point is compared with the monitors in physical pixels; a point outside all of them
       // gives null.
       return monitor_of(monitor_at(display_of(w), number_arg(call, "x"), number_arg(call, "y")));
     }},
    {"internal_toggle_maximize",
     [](const Target& w, const Invoke&) -> Json {
       // A window that may not be maximized is left as it is, and null is still answered.
       if (!w.config.maximizable || !gtk_window_get_resizable(w.window)) return nullptr;
       if (gtk_window_is_maximized(w.window)) {
         gtk_window_unmaximize(w.window);
       } else {
         gtk_window_maximize(w.window);
       }
       return nullptr;
     }},
};

// Granted with the rest of the window's commands, but they name things of
// other systems that Linux lacks.
constexpr std::pair<std::string_view, std::string_view> kElsewhere[] = {
    {"activity_name", "an Android activity"},
    {"scene_identifier", "an iOS window scene"},
};

// Scans the table in order and returns the first entry with that name; nullptr when none matches.
template <typename T, std::size_t N>
const T* find_command(const std::pair<std::string_view, T> (&table)[N], std::string_view command) {
  for (const auto& [name, value] : table) {
    if (name == command) return &value;
  }
  return nullptr;
}

class WindowService final : public Service {
 public:
  std::string name() const override { return "window"; }
  void setup(AppHandle& app) override { app_ = &app; }

  // Only the first configured window's theme is used at start; with no windows configured, the
  // system's theme is followed.
  void on_run() override {
    const auto& windows = app_->context().config.windows;
    theme_.start(*app_, windows.empty() ? std::nullopt : windows.front().theme);
  }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "get_all_windows") {
      call.responder.resolve(app_->window_labels());
      return true;
    }
    // These commands are refused with a reason instead of being treated as unknown.
    if (const auto* elsewhere = find_command(kElsewhere, command)) {
      throw Refusal(command + " is not available on Linux: it names " + std::string(*elsewhere));
    }
    const Getter* getter = find_command(kGetters, command);
    const Action* action = find_command(kActions, command);
    if (!getter && !action) return false;
    // The window is looked up only once the command is known, so an unknown command returns false
    // without needing a window.
    const Target w = target(call);
    // No name appears in both tables, so at most one of getter and action is set.
    call.responder.resolve(getter ? (*getter)(w) : (*action)(w, call));
    return true;
  }

 private:
  // The window named by the call's `label`, else the calling one.
  Target target(const Invoke& call) {
    // A label lets one window ask about another; without one, the calling window is used.
    const std::string label = optional_arg(call, "label") ? text_arg(call, "label") : call.window_label;
    auto* window = static_cast<GtkWindow*>(app_->native_window(label));
    auto* view = static_cast<GtkWidget*>(app_->native_web_view(label));
    if (!window || !view) throw Refusal("window not found");
    return {window, view, config_of(label), theme_};
  }

  const WindowConfig& config_of(const std::string& label) const {
    // A label with no configured entry gets a default WindowConfig. It is static so that the
    // returned reference outlives this call.
    static const WindowConfig kDefault;
    for (const WindowConfig& config : app_->context().config.windows) {
      if (config.label == label) return config;
    }
    return kDefault;
  }

  AppHandle* app_ = nullptr;
  Theme theme_;
};

}  // namespace

std::unique_ptr<Service> window_service() { return std::make_unique<WindowService>(); }

}  // namespace shell::services
