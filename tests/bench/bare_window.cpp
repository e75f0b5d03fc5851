// The floor of the start-up benchmark: a bare GTK 3 + WebKitGTK 4.1 window of Kavel's size
// showing one small page, with the same first-paint report as the host (bench/first_paint.h).
// Prints "first-paint" on standard output once its page is painted, then stays open.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "bench/first_paint.h"

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Fenêtre nue</title>"
    "</head><body><h1>Bonjour</h1><p>Une petite page pour mesurer le plancher.</p></body></html>";

void onPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::puts("first-paint");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-received::kavelBench", G_CALLBACK(onPainted), nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, kavel::host::kFirstPaintHandler);
  WebKitUserScript* script =
      webkit_user_script_new(kavel::host::kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "app://bare/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
