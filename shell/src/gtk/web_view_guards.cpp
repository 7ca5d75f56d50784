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

void raise(Drop& drop, const char* event, const Json& payload) {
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

// The window's web process holds the run key whatever document it shows, so
// the window shows the application's own documents only: a navigation
// elsewhere is refused before anything is requested, and so is every new
// window (the links meant for one go to the URL opener by its click
// handling). WebKit does not say which frame a navigation is for, so the
// page's frames keep to the application's documents too.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_app_document(uri)) return FALSE;  // WebKit's own handling: go
  } else if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// End-to-end builds can let the window go anywhere and keep the page cache,
// to test what a document of another site, or one brought back from the
// cache, can reach.
bool test_loosens([[maybe_unused]] const char* what) {
#ifdef SHELL_TEST_SEAMS
  return g_getenv(what) != nullptr;
#else
  return false;
#endif
}

}  // namespace

void guard_web_view(Runtime& rt, Window& window) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  if (!test_loosens("SHELL_TEST_ANY_NAVIGATION"))
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // A document brought back from the page cache keeps its window object, for
  // which the extension has dropped its channel: Back loads the page anew.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(window.web_view()),
                                        test_loosens("SHELL_TEST_PAGE_CACHE"));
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
