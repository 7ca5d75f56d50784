// plugin:window|...: the title, the light/dark theme, the icon, maximizing,
// the read-only state of the native windows and the monitors they are on.
#include <gio/gio.h>

#include <stdexcept>

#include "gtk/runtime.hpp"
#include "gtk/window.hpp"
#include "services/args.hpp"
#include "services/builtin.hpp"

namespace shell::services {
namespace {

using gtk::kThemeChangedEvent;
using gtk::Window;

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
  explicit Theme(gtk::Runtime& rt) : rt_(rt) {}
  ~Theme() {
    if (cancel_) g_cancellable_cancel(cancel_.get());
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
  }

  void start(const std::optional<std::string>& configured) {
    settings_ = gtk_settings_get_default();
    if (settings_) {
      g_object_get(settings_, "gtk-application-prefer-dark-theme", &initial_prefer_dark_, nullptr);
      g_signal_connect_swapped(settings_, "notify::gtk-theme-name",
                               G_CALLBACK(+[](Theme* t) { t->changed(); }), this);
      g_signal_connect_swapped(settings_, "notify::gtk-application-prefer-dark-theme",
                               G_CALLBACK(+[](Theme* t) { t->changed(); }), this);
    }
    reported_dark_ = system_dark();
    if (configured) set(*configured == "dark");
    watch_portal();
  }

  bool dark() const { return fixed_ ? *fixed_ : system_dark(); }

  void set(std::optional<bool> dark) {
    fixed_ = dark;
    if (!settings_) return;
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
    if (!dark) reported_dark_ = system_dark();
  }

 private:
  bool gtk_dark() const {
    if (names_dark_theme(g_getenv("GTK_THEME"))) return true;
    if (!settings_) return false;
    GCharPtr name;
    gboolean prefer = FALSE;
    char* raw = nullptr;
    g_object_get(settings_, "gtk-theme-name", &raw, "gtk-application-prefer-dark-theme", &prefer, nullptr);
    name.reset(raw);
    return prefer || names_dark_theme(name.get());
  }

  bool system_dark() const { return portal_dark_ ? *portal_dark_ : gtk_dark(); }

  void changed() {
    if (fixed_ || applying_) return;
    const bool dark = system_dark();
    if (dark == reported_dark_) return;
    reported_dark_ = dark;
    for (const std::string& label : rt_.window_labels())
      rt_.emit(kThemeChangedEvent, theme_text(dark), label);
  }

  // org.freedesktop.appearance color-scheme: 1 prefers dark, 2 prefers light,
  // 0 has no preference (then GTK's own setting counts).
  void portal_value(GVariant* value) {
    GVariantPtr inner;
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      inner.reset(g_variant_get_variant(value));
      value = inner.get();
    }
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
    const guint32 scheme = g_variant_get_uint32(value);
    portal_dark_ = scheme == 1   ? std::optional<bool>(true)
                   : scheme == 2 ? std::optional<bool>(false)
                                 : std::nullopt;
    changed();
  }

  // Asked only of a portal that is already running: starting one just to
  // read a setting would delay every start on machines without a desktop.
  void watch_portal() {
    cancel_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_bus_get(
        G_BUS_TYPE_SESSION, cancel_.get(),
        +[](GObject*, GAsyncResult* result, gpointer self) {
          ErrorSlot error;
          GDBusConnection* bus = g_bus_get_finish(result, error.out());
          if (!bus) return;  // no session bus: GTK's setting is all there is
          auto* t = static_cast<Theme*>(self);
          t->bus_ = GObjectPtr<GDBusConnection>::adopt(bus);
          t->subscription_ = g_dbus_connection_signal_subscribe(
              bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
              "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
              +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                  gpointer theme) {
                const char* ns = nullptr;
                const char* key = nullptr;
                GVariant* raw_value = nullptr;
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
                if (!reply) return;
                GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
                static_cast<Theme*>(theme)->portal_value(value.get());
              },
              t);
        },
        this);
  }

  gtk::Runtime& rt_;
  GtkSettings* settings_ = nullptr;
  gboolean initial_prefer_dark_ = FALSE;
  std::optional<bool> fixed_;
  std::optional<bool> portal_dark_;
  bool reported_dark_ = false;
  bool applying_ = false;
  GObjectPtr<GCancellable> cancel_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
};

Json size_of(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}
Json point_of(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// A monitor in physical pixels, as the window's sizes and positions are.
Json monitor_of(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{0, 0, 0, 0}, work{0, 0, 0, 0};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? Json(model) : Json(nullptr)},
      {"position", point_of(geometry.x, geometry.y, scale)},
      {"size", size_of(geometry.width, geometry.height, scale)},
      {"workArea",
       {{"position", point_of(work.x, work.y, scale)}, {"size", size_of(work.width, work.height, scale)}}},
      {"scaleFactor", scale}};
}

GdkDisplay* display_of(Window& w) { return gtk_widget_get_display(GTK_WIDGET(w.gtk_window())); }

// The monitor whose physical area holds the point, if any.
GdkMonitor* monitor_at(GdkDisplay* display, double x, double y) {
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g{0, 0, 0, 0};
    gdk_monitor_get_geometry(monitor, &g);
    if (x >= g.x * scale && x < (g.x + g.width) * scale && y >= g.y * scale && y < (g.y + g.height) * scale)
      return monitor;
  }
  return nullptr;
}

// The window icon from the bytes of an image file (PNG, JPEG, ICO and the
// other formats GdkPixbuf reads).
void set_icon(Window& w, const Invoke& call) {
  const Json* value = optional_arg(call, "value");
  std::string bytes;
  if (value && value->is_array()) {
    for (const Json& b : *value) {
      if (!b.is_number_unsigned() || b.get<unsigned>() > 255) break;
      bytes.push_back(char(b.get<unsigned>()));
    }
  }
  if (bytes.empty() || bytes.size() != value->size()) {
    throw bad_arg(call, "value", "expected the image's bytes, numbers 0-255");
  }
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  ErrorSlot error;
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                               bytes.size(), error.out());
  // A loader must be closed even after a failed write.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? error.out() : nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf) {
    throw std::runtime_error(std::string("the icon is not an image: ") +
                             (error ? error.message() : "no picture in the data"));
  }
  gtk_window_set_icon(w.gtk_window(), pixbuf);
}

class WindowService final : public BuiltinService {
 public:
  explicit WindowService(gtk::Runtime& rt) : rt_(rt), theme_(rt) {}
  std::string name() const override { return "window"; }

  void on_run() override {
    const auto& windows = rt_.context().config.windows;
    theme_.start(windows.empty() ? std::nullopt : windows.front().theme);
  }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "get_all_windows") {
      call.responder.resolve(rt_.window_labels());
      return true;
    }
    using Getter = Json (*)(WindowService&, Window&);
    static const std::map<std::string, Getter> getters = {
        {"title",
         [](WindowService&, Window& w) -> Json {
           const char* t = gtk_window_get_title(w.gtk_window());
           return t ? t : "";
         }},
        {"theme", [](WindowService& s, Window&) -> Json { return theme_text(s.theme_.dark()); }},
        {"scale_factor",
         [](WindowService&, Window& w) -> Json { return gtk_widget_get_scale_factor(widget(w)); }},
        {"inner_size",
         [](WindowService&, Window& w) -> Json {
           GtkWidget* view = GTK_WIDGET(w.web_view());
           return size_of(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                          gtk_widget_get_scale_factor(view));
         }},
        {"outer_size",
         [](WindowService&, Window& w) -> Json {
           GdkWindow* gdk = gtk_widget_get_window(widget(w));
           GdkRectangle frame{0, 0, 0, 0};
           if (gdk) {
             gdk_window_get_frame_extents(gdk, &frame);
           } else {
             gtk_window_get_size(w.gtk_window(), &frame.width, &frame.height);
           }
           return size_of(frame.width, frame.height, gtk_widget_get_scale_factor(widget(w)));
         }},
        {"inner_position",
         [](WindowService&, Window& w) -> Json {
           int x = 0, y = 0;
           if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.web_view())))
             gdk_window_get_origin(gdk, &x, &y);
           return point_of(x, y, gtk_widget_get_scale_factor(widget(w)));
         }},
        {"outer_position",
         [](WindowService&, Window& w) -> Json {
           int x = 0, y = 0;
           gtk_window_get_position(w.gtk_window(), &x, &y);
           return point_of(x, y, gtk_widget_get_scale_factor(widget(w)));
         }},
        {"is_fullscreen", [](WindowService&, Window& w) -> Json { return w.is_fullscreen(); }},
        {"is_maximized",
         [](WindowService&, Window& w) -> Json { return bool(gtk_window_is_maximized(w.gtk_window())); }},
        {"is_minimized", [](WindowService&, Window& w) -> Json { return w.is_minimized(); }},
        {"is_focused",
         [](WindowService&, Window& w) -> Json { return bool(gtk_window_is_active(w.gtk_window())); }},
        {"is_decorated",
         [](WindowService&, Window& w) -> Json { return bool(gtk_window_get_decorated(w.gtk_window())); }},
        {"is_resizable",
         [](WindowService&, Window& w) -> Json { return bool(gtk_window_get_resizable(w.gtk_window())); }},
        {"is_maximizable",
         [](WindowService&, Window& w) -> Json {
           return w.config().maximizable && bool(gtk_window_get_resizable(w.gtk_window()));
         }},
        {"is_minimizable", [](WindowService&, Window& w) -> Json { return w.config().minimizable; }},
        {"is_closable",
         [](WindowService&, Window& w) -> Json { return bool(gtk_window_get_deletable(w.gtk_window())); }},
        {"is_visible",
         [](WindowService&, Window& w) -> Json { return bool(gtk_widget_get_visible(widget(w))); }},
        {"is_enabled",
         [](WindowService&, Window& w) -> Json { return bool(gtk_widget_get_sensitive(widget(w))); }},
        {"is_always_on_top", [](WindowService&, Window& w) -> Json { return w.is_always_on_top(); }},
        {"available_monitors",
         [](WindowService&, Window& w) -> Json {
           GdkDisplay* display = display_of(w);
           Json all = Json::array();
           for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
             all.push_back(monitor_of(gdk_display_get_monitor(display, i)));
           return all;
         }},
        {"current_monitor",
         [](WindowService&, Window& w) -> Json {
           GdkWindow* gdk = gtk_widget_get_window(widget(w));
           return gdk ? monitor_of(gdk_display_get_monitor_at_window(display_of(w), gdk)) : Json(nullptr);
         }},
        {"primary_monitor",
         [](WindowService&, Window& w) -> Json {
           return monitor_of(gdk_display_get_primary_monitor(display_of(w)));
         }},
        {"cursor_position",
         [](WindowService&, Window& w) -> Json {
           GdkSeat* seat = gdk_display_get_default_seat(display_of(w));
           GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
           if (!pointer) throw std::runtime_error("there is no pointer device");
           int x = 0, y = 0;
           gdk_device_get_position(pointer, nullptr, &x, &y);
           return point_of(x, y, gtk_widget_get_scale_factor(widget(w)));
         }},
    };
    // Granted with the rest of the window's commands, but they name things of
    // other systems (an app activity, a window scene) that Linux lacks.
    if (command == "activity_name" || command == "scene_identifier") {
      call.responder.reject(command + " is not available on Linux: it names " +
                            (command == "activity_name" ? "an Android activity" : "an iOS window scene"));
      return true;
    }
    const bool action = command == "set_title" || command == "set_theme" || command == "set_icon" ||
                        command == "monitor_from_point" || command == "internal_toggle_maximize";
    auto getter = getters.find(command);
    if (!action && getter == getters.end()) return false;

    const Json* label_arg = optional_arg(call, "label");
    const std::string label = label_arg ? text_arg(call, "label") : call.window_label;
    Window* w = rt_.window(label);
    if (!w) {
      call.responder.reject("window not found");
      return true;
    }
    if (command == "set_title") {
      gtk_window_set_title(w->gtk_window(), text_arg(call, "value").c_str());
      call.responder.resolve(nullptr);
    } else if (command == "set_theme") {
      const Json* value = optional_arg(call, "value");
      if (value && !(value->is_string() && (*value == "light" || *value == "dark"))) {
        throw bad_arg(call, "value", "expected \"light\", \"dark\" or null");
      }
      theme_.set(value ? std::optional<bool>(*value == "dark") : std::nullopt);
      call.responder.resolve(nullptr);
    } else if (command == "set_icon") {
      set_icon(*w, call);
      call.responder.resolve(nullptr);
    } else if (command == "monitor_from_point") {
      call.responder.resolve(
          monitor_of(monitor_at(display_of(*w), number_arg(call, "x"), number_arg(call, "y"))));
    } else if (command == "internal_toggle_maximize") {
      if (w->config().maximizable && gtk_window_get_resizable(w->gtk_window())) w->toggle_maximize();
      call.responder.resolve(nullptr);
    } else {
      call.responder.resolve(getter->second(*this, *w));
    }
    return true;
  }

 private:
  static GtkWidget* widget(Window& w) { return GTK_WIDGET(w.gtk_window()); }

  gtk::Runtime& rt_;
  Theme theme_;
};

}  // namespace

std::unique_ptr<Service> window_service(gtk::Runtime& rt) { return std::make_unique<WindowService>(rt); }

}  // namespace shell::services
