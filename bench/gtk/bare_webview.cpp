// Start-up reference: a bare WebKitGTK window showing a trivial page that
// writes one console line (to stdout) as soon as its script runs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "bench_page.hpp"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string html = std::string("<!doctype html><title>bare</title>") + bench::kReadyScript;
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
}
