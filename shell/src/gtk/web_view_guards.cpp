#include "gtk/web_view_guards.hpp"

#include "gtk/runtime.hpp"
#include "gtk/window.hpp"

namespace shell::gtk {
namespace {

// The web view's own handling of a drop loads the dropped file or link in
// place of the page. The shell takes the drop instead: these handlers run
// before the web view's and stop it, and the drag reaches the page only as
// the window's drag events.
struct Drop {
  Runtime* rt;
  Window* window;
  Json paths = Json::array();
  bool have_paths = false;
};

Json position(int x, int y) { return Json{{"x", x}, {"y", y}}; }

void raise(Drop& drop, const char* event, Json payload) {
  drop.rt->emit(event, payload, drop.window->label());
}

Json dropped_paths(GtkSelectionData* data) {
  Json paths = Json::array();
  gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) paths.push_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  auto& drop = *static_cast<Drop*>(data);
  if (!drop.have_paths) {
    // Enter: the paths are asked for once; the event follows when they come.
    GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target != GDK_NONE) {
      g_object_set_data(G_OBJECT(context), "shell-drop-enter", GINT_TO_POINTER(1));
      gtk_drag_get_data(widget, context, target, time);
    }
  } else {
    raise(drop, "drag-over", Json{{"position", position(x, y)}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& drop = *static_cast<Drop*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (!drop.have_paths) return;
  // GTK sends a leave before every drop: the drop handler resets the state.
  drop.have_paths = false;
  drop.paths = Json::array();
  raise(drop, "drag-leave", nullptr);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer) {
  g_signal_stop_emission_by_name(widget, "drag-drop");
  g_object_set_data(G_OBJECT(context), "shell-drop-position", GINT_TO_POINTER(1));
  g_object_set_data(G_OBJECT(context), "shell-drop-x", GINT_TO_POINTER(x));
  g_object_set_data(G_OBJECT(context), "shell-drop-y", GINT_TO_POINTER(y));
  GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int x, int y, GtkSelectionData* selection, guint,
             guint time, gpointer data) {
  auto& drop = *static_cast<Drop*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Json paths = dropped_paths(selection);
  if (g_object_get_data(G_OBJECT(context), "shell-drop-position")) {
    int dx = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), "shell-drop-x"));
    int dy = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), "shell-drop-y"));
    drop.have_paths = false;
    drop.paths = Json::array();
    raise(drop, "drag-drop", Json{{"paths", paths}, {"position", position(dx, dy)}});
    gtk_drag_finish(context, TRUE, FALSE, time);
    return;
  }
  if (g_object_steal_data(G_OBJECT(context), "shell-drop-enter")) {
    drop.paths = std::move(paths);
    drop.have_paths = true;
    raise(drop, "drag-enter", Json{{"paths", drop.paths}, {"position", position(x, y)}});
  }
}

// The web view's menu offers navigation (Back, Reload, open or download a
// link ...); a reload would mount the page a second time. Only the editing
// items stay.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  // Nothing left: no menu at all rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void guard_web_view(Runtime& rt, Window& window) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  if (!window.config().drag_drop_enabled) return;
  auto* drop = new Drop{&rt, &window};
  g_signal_connect_data(
      view, "drag-motion", G_CALLBACK(on_motion), drop,
      +[](gpointer p, GClosure*) { delete static_cast<Drop*>(p); }, GConnectFlags(0));
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), drop);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), drop);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), drop);
}

}  // namespace shell::gtk
