#include <libsoup/soup.h>

#include "shell/acl.h"
#include "shell/gtk/state.h"
#include "util/fatal.h"

namespace shell {
namespace {

// One context per scheme, owned by the registration and deleted by the destroy notify given with
// it.
struct SchemeContext {
  SchemeHandler handler;
};

std::string read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return {};
  std::string body;
  // The body is read synchronously in 8 KiB chunks until the stream returns 0 at its end or a
  // negative value on error, so a read error leaves the body read so far.
  char buffer[8192];
  gssize read = 0;
  while ((read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
    body.append(buffer, static_cast<std::size_t>(read));
  g_object_unref(stream);
  return body;
}

SchemeRequest to_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  out.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // WebKit may report no method, in which case GET is assumed.
  out.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          // Headers are kept in their order, and a repeated name stays as separate pairs.
          static_cast<SchemeRequest*>(data)->headers.emplace_back(name, value);
        },
        &out);
  }
  out.body = read_body(request);
  return out;
}

void answer(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* out = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(out, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The name is matched case-insensitively; Content-Type also sets the response's content type
    // and is still appended to the headers.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(out, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(out, headers);
  webkit_uri_scheme_request_finish_with_response(request, out);
  g_object_unref(out);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  try {
    answer(request, context->handler(to_request(request)));
  } catch (...) {
    // Any exception from the conversion or the handler becomes a fatal error instead of passing
    // through WebKit's C callback.
    vovodive::fatal::raise_from_current_exception();
  }
}

// "http://NAME.localhost/..." is the address under which pages reach a custom scheme NAME. Only
// the view's own navigations, which alone raise load events, are sent there: a frame's
// navigation stays in the frame, whatever address it asks for.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Only a started or redirected load carries a new address worth checking.
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
  auto* app = static_cast<AppState*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return;
  auto target = vovodive::url::parse(uri);
  if (!target) return;
  const auto scheme = acl::scheme_behind_address(*target, app->scheme_names);
  if (!scheme) return;
  std::string address = *scheme + "://localhost" + target->path;
  if (target->query) address += "?" + *target->query;
  if (target->fragment) address += "#" + *target->fragment;
  webkit_web_view_load_uri(view, address.c_str());
}

gboolean on_tls_error(WebKitWebView* view, char* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer data) {
  auto* app = static_cast<AppState*>(data);
  // Only the one configured certificate passes; for any other, FALSE lets WebKit report the
  // failure as usual.
  if (!app->trusted_certificate || !g_tls_certificate_is_same(certificate, app->trusted_certificate))
    return FALSE;
  auto address = vovodive::url::parse(failing_uri);
  if (!address || !address->host) return FALSE;
  // The certificate is allowed for the failing host first, so that the repeated load of the same
  // address no longer fails on it.
  webkit_web_context_allow_tls_certificate_for_host(app->web_context, certificate, address->host->c_str());
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

}  // namespace

void install_schemes(AppState& app) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web_context);
  for (const auto& [name, handler] : app.description.schemes) {
    webkit_web_context_register_uri_scheme(
        app.web_context, name.c_str(), on_scheme_request, new SchemeContext{handler},
        [](gpointer data) { delete static_cast<SchemeContext*>(data); });
    // Pages served by the scheme count as secure contexts and may be fetched across origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

void watch_scheme_addresses(AppState& app, WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
}

void install_test_trust(AppState& app, WebKitWebView* view) {
  // The handler is connected only when a trusted certificate is set.
  if (app.trusted_certificate) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), &app);
}

}  // namespace shell
