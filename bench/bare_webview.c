// A bare WebKitGTK window that opens the address given as its argument: the
// baseline that the shell's start-up, IPC and memory are measured against.
// With --maximized the window is maximised before it is shown, as the shell's
// main window is.
// It prints one line when the first load has finished and answers the page's
// script messages on "echo" with the value it was sent.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gint64 started_at_us;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  (void)user_data;
  static gboolean reported = FALSE;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = TRUE;
  gint64 elapsed_us = g_get_monotonic_time() - started_at_us;
  printf("bare_webview: first load finished after %" G_GINT64_FORMAT " us: %s\n", elapsed_us,
         webkit_web_view_get_uri(view));
  fflush(stdout);
}

static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer user_data) {
  (void)manager;
  (void)user_data;
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

int main(int argc, char** argv) {
  started_at_us = g_get_monotonic_time();
  const gboolean maximized = argc == 3 && strcmp(argv[1], "--maximized") == 0;
  if (argc != 2 && !maximized) {
    fprintf(stderr, "usage: %s [--maximized] URL\n", argv[0]);
    return 2;
  }
  const char* url = argv[argc - 1];
  // The same renderer settings as the shell, so that both are measured alike.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  gtk_init(&argc, &argv);

  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  // The window owns the view; the view holds its own reference on the manager.
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  if (maximized) gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);

  gtk_main();
  return EXIT_SUCCESS;
}
