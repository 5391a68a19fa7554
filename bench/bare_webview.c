// A bare WebKitGTK window that opens the address given as its argument: the
// baseline that the shell's start-up, IPC and memory are measured against.
// With --maximized the window is maximised before it is shown, as the shell's
// main window is.
// It prints one line when the first load has finished and answers the page's
// script messages on "echo" with the value it was sent. A POST to the
// "bare-sink" scheme (secure and CORS-enabled, as the shell's IPC scheme is)
// has its body read whole and dropped, and is answered with its length.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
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

// Reads the body into one growing buffer, as the shell reads a call's body.
static gsize read_whole_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return 0;
  guint8* data = NULL;
  gsize size = 0;
  gsize capacity = 0;
  for (;;) {
    if (size == capacity) {
      capacity = capacity ? capacity * 2 : 65536;
      data = g_realloc(data, capacity);
    }
    const gssize n = g_input_stream_read(body, data + size, capacity - size, NULL, NULL);
    if (n <= 0) break;
    size += (gsize)n;
  }
  g_free(data);
  g_object_unref(body);
  return size;
}

static void on_sink_request(WebKitURISchemeRequest* request, gpointer user_data) {
  (void)user_data;
  gchar* answer = g_strdup_printf("%" G_GSIZE_FORMAT, read_whole_body(request));
  const gsize length = strlen(answer);
  GInputStream* stream = g_memory_input_stream_new_from_data(answer, (gssize)length, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)length);
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                              "Content-Type, Vessel-Invoke-Key");
  webkit_uri_scheme_response_set_http_headers(response, headers); /* takes the headers */
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void register_sink_scheme(void) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare-sink", on_sink_request, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare-sink");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare-sink");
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
  register_sink_scheme();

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
