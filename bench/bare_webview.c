/* The reference for the start-up benchmark: a bare WebKitGTK window that loads one URL, with
 * nothing else around it. It trusts one certificate for the URL's host, as the test build of the
 * program does. Usage: bare_webview URL CERTIFICATE.pem */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    g_printerr("usage: %s URL CERTIFICATE.pem\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  GError *error = NULL;
  GUri *uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, &error);
  if (uri == NULL) {
    g_printerr("bare_webview: bad URL %s: %s\n", argv[1], error->message);
    return 2;
  }
  GTlsCertificate *certificate = g_tls_certificate_new_from_file(argv[2], &error);
  if (certificate == NULL) {
    g_printerr("bare_webview: cannot read %s: %s\n", argv[2], error->message);
    return 2;
  }

  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(uri));

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebView");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);

  gtk_main();
  g_object_unref(certificate);
  g_uri_unref(uri);
  return 0;
}
