/*
 * Routes each WebKit download started from one of the application's windows to that window's
 * download handler. The handler is called twice: once when a destination must be chosen, where it
 * may refuse the download or change the path, and once when the download ends, with whether it
 * succeeded. A per-download context, owned by the download object, carries the window label, the
 * request address, the chosen path and a failure flag between the three signal callbacks.
 */
#include "shell/gtk/state.h"

namespace shell {
namespace {

// The window is kept by label, not by pointer, so a window closed during the download is looked up
// afresh and simply found missing.
struct DownloadContext {
  AppState* app;
  std::string label;
  std::string url;
  std::optional<std::filesystem::path> destination;
  bool failed = false;
};

// Compares the view with every window's under the table lock, because other threads read the
// table; null for a view the shell did not make.
WindowState* window_of(AppState& app, WebKitWebView* view) {
  std::lock_guard lock{app.windows_mutex};
  for (auto& [label, window] : app.windows)
    if (window->view == view) return window.get();
  return nullptr;
}

bool call_handler(DownloadContext& context, DownloadEvent& event) {
  DownloadHandler handler;
  if (WindowState* window = find_window(*context.app, context.label)) handler = window->download_handler;
  // With no window or no handler, the download goes ahead: true means allowed.
  if (!handler) return true;
  return handler(WebView{Window{AppHandle{context.app}, context.label}, context.label}, event);
}

// For example, "a.zip" with no download folder known gives the home folder plus "a.zip"; a null or
// empty suggestion gives "download".
std::filesystem::path proposed_destination(const char* suggested) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path base = folder ? folder : g_get_home_dir();
  return base / (suggested && *suggested ? suggested : "download");
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* context = static_cast<DownloadContext*>(data);
  DownloadEvent event = DownloadRequested{context->url, proposed_destination(suggested)};
  if (!call_handler(*context, event)) {
    webkit_download_cancel(download);
    // TRUE tells WebKit the destination is decided, so its own choice does not run.
    return TRUE;
  }
  // The handler may have rewritten the destination inside the event, so it is read back after the
  // call.
  const auto& destination = std::get<DownloadRequested>(event).destination;
  context->destination = destination;
  // The path goes to WebKit as a file URI; if the conversion fails, no destination is set.
  gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  if (uri) webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadContext*>(data)->failed = true; }

void on_finished(WebKitDownload*, gpointer data) {
  auto* context = static_cast<DownloadContext*>(data);
  // The destination is empty if the handler refused or decide-destination never ran.
  DownloadEvent event = DownloadFinished{context->url, context->destination, !context->failed};
  call_handler(*context, event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* app = static_cast<AppState*>(data);
  WindowState* window = window_of(*app, webkit_download_get_web_view(download));
  // A download from a view outside the window table gets no context and is left to WebKit.
  if (!window) return;
  auto* context = new DownloadContext{app, window->label,
                                      webkit_uri_request_get_uri(webkit_download_get_request(download))};
  // The context lives exactly as long as the download object and is deleted by this destroy
  // notify, so no callback outlives it.
  g_object_set_data_full(G_OBJECT(download), "shell-download", context,
                         [](gpointer data) { delete static_cast<DownloadContext*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), context);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), context);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), context);
}

}  // namespace

void install_downloads(AppState& app) {
  g_signal_connect(app.web_context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace shell
