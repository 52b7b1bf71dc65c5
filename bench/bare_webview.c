/* The reference for the benchmarks: a bare WebKitGTK window that loads one URL, with nothing else
 * around it. It trusts one certificate for the URL's host, as the test build of the program does.
 * With --echo, the page's script world also gets a message handler "echo" that answers every
 * message at once with the message itself: the engine's own page-to-native round trip.
 * Usage: bare_webview [--echo] URL CERTIFICATE.pem */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean answer_echo(WebKitUserContentManager *manager, JSCValue *message, WebKitScriptMessageReply *reply,
                            gpointer data) {
  (void)manager;
  (void)data;
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}

int main(int argc, char **argv) {
  gboolean echo = argc == 4 && strcmp(argv[1], "--echo") == 0;
  if (argc != 3 && !echo) {
    g_printerr("usage: %s [--echo] URL CERTIFICATE.pem\n", argv[0]);
    return 2;
  }
  const char *url = argv[argc - 2];
  const char *certificate_file = argv[argc - 1];
  gtk_init(&argc, &argv);

  GError *error = NULL;
  GUri *uri = g_uri_parse(url, G_URI_FLAGS_NONE, &error);
  if (uri == NULL) {
    g_printerr("bare_webview: bad URL %s: %s\n", url, error->message);
    return 2;
  }
  GTlsCertificate *certificate = g_tls_certificate_new_from_file(certificate_file, &error);
  if (certificate == NULL) {
    g_printerr("bare_webview: cannot read %s: %s\n", certificate_file, error->message);
    return 2;
  }

  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(uri));

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebView");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  if (echo) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", NULL);
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(answer_echo), NULL);
  }
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, NULL));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);

  gtk_main();
  g_object_unref(certificate);
  g_uri_unref(uri);
  return 0;
}
