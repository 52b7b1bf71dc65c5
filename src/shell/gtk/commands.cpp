/*
 * Runs the commands that the shell implements itself, found by name in a static table, once the
 * bridge has allowed the call. Each command reads typed arguments through argument_as, which turns
 * a type mismatch into a rejection text. Queries read GTK state inside run_on_loop, because
 * workers may call them. run_shell_command turns each result into resolve or reject. It claims
 * every name under the event, window and URL-opener plug-ins, so an unknown name there is rejected
 * and never reaches the app.
 */
#include "shell/gtk/commands.h"

#include <map>

#include "shell/bridge_protocol.h"
#include "shell/core_permissions.h"

namespace shell {
namespace {

using Command = std::function<std::expected<Json, std::string>(AppState&, const InvokeCall&)>;

// A missing key gives call.argument's own error. A value of the wrong JSON type makes get throw,
// and the exception is turned into a text naming the command and the key.
template <typename T>
std::expected<T, std::string> argument_as(const InvokeCall& call, std::string_view key) {
  auto value = call.argument(key);
  if (!value) return std::unexpected(value.error());
  try {
    return value->get<T>();
  } catch (const Json::exception&) {
    return std::unexpected("command " + call.command() + ": invalid value for key " + std::string{key});
  }
}

// Only checks the arguments and returns the handler id as given; the relay script keeps the
// registration once this succeeds.
std::expected<Json, std::string> listen(AppState&, const InvokeCall& call) {
  auto event = argument_as<std::string>(call, "event");
  if (!event) return std::unexpected(event.error());
  if (!bridge::valid_event_name(*event)) return std::unexpected("invalid event name: " + *event);
  auto handler = argument_as<std::uint64_t>(call, "handler");
  if (!handler) return std::unexpected(handler.error());
  return Json(*handler);
}

// Requires an event, but keeps no state, since the relay removes the id itself after the reply.
std::expected<Json, std::string> unlisten(AppState&, const InvokeCall& call) {
  auto event = argument_as<std::string>(call, "event");
  if (!event) return std::unexpected(event.error());
  return Json(nullptr);
}

// "event.emit" reaches every window; "event.emit_to" the one labelled by "target".
std::expected<Json, std::string> emit_event(AppState& app, const InvokeCall& call) {
  // target stays empty for event.emit, which emit_to takes to mean every window.
  std::optional<std::string> target;
  if (call.command() == core_permissions::EVENT_EMIT_TO) {
    auto label = argument_as<std::string>(call, "target");
    if (!label) return std::unexpected(label.error());
    target = *label;
  }
  auto event = argument_as<std::string>(call, "event");
  if (!event) return std::unexpected(event.error());
  // A missing payload is sent as null rather than refused.
  auto payload = call.argument("payload");
  auto sent = emit_to(AppHandle{&app}, target, *event, payload ? *payload : Json(nullptr));
  if (!sent) return std::unexpected(sent.error());
  return Json(nullptr);
}

// The queries and setters act on the calling window.
template <typename Read>
Command window_query(Read read) {
  // The answer starts as "window not found" and stays so if the caller's window is gone by the
  // time the loop runs the read.
  return [read](AppState& app, const InvokeCall& call) -> std::expected<Json, std::string> {
    std::expected<Json, std::string> answer = std::unexpected(std::string{"window not found"});
    run_on_loop(app, [&] {
      if (WindowState* state = find_window(app, call.webview().window.label)) answer = read(*state);
    });
    return answer;
  };
}

template <typename Set>
Command window_setter(Set set) {
  // The setter gets the Window handle and a required boolean "value".
  return [set](AppState&, const InvokeCall& call) -> std::expected<Json, std::string> {
    auto value = argument_as<bool>(call, "value");
    if (!value) return std::unexpected(value.error());
    auto done = set(call.webview().window, *value);
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
  };
}

std::expected<Json, std::string> open_url(AppState& app, const InvokeCall& call) {
  auto url = argument_as<std::string>(call, "url");
  if (!url) return std::unexpected(url.error());
  // The address must parse, and a url_opener global scope must exist and allow it. Without a
  // scope, every address is refused.
  const auto& scopes = app.context.permissions.resolved.global_scopes;
  auto scope = scopes.find(std::string{core_permissions::URL_OPENER_PLUGIN});
  auto parsed = vovodive::url::parse(*url);
  if (!parsed || scope == scopes.end() || !acl::url_allowed_by_scope(scope->second, *url))
    return std::unexpected("Not allowed to open url " + *url);
  // The system's default handler gets the address as checked, as one argument, never through
  // a shell command line.
  const std::string target = parsed->href();
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
  GError* error = nullptr;
  // G_SPAWN_SEARCH_PATH finds xdg-open through PATH. The child is not waited for, so only a
  // failure to start is reported.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    std::string text = "failed to open url: " + std::string{error->message};
    g_error_free(error);
    return std::unexpected(text);
  }
  return Json(nullptr);
}

const std::map<std::string, Command, std::less<>>& commands() {
  using namespace core_permissions;
  static const std::map<std::string, Command, std::less<>> table = {
      {std::string{EVENT_LISTEN}, listen},
      {std::string{EVENT_UNLISTEN}, unlisten},
      {std::string{EVENT_EMIT}, emit_event},
      {std::string{EVENT_EMIT_TO}, emit_event},
      {std::string{WINDOW_TITLE}, window_query([](WindowState& s) { return Json(gtk_window_get_title(s.window)); })},
      {std::string{WINDOW_INNER_SIZE}, window_query([](WindowState& s) {
         // The size is reported in device pixels: a view of 800 by 600 at scale factor 2 gives
         // 1600 by 1200.
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(s.window));
         return Json{{"width", gtk_widget_get_allocated_width(GTK_WIDGET(s.view)) * scale},
                     {"height", gtk_widget_get_allocated_height(GTK_WIDGET(s.view)) * scale}};
       })},
      {std::string{WINDOW_IS_FULLSCREEN}, window_query([](WindowState& s) { return Json(s.fullscreen); })},
      {std::string{WINDOW_IS_FOCUSED}, window_query([](WindowState& s) { return Json(gtk_window_is_active(s.window) != 0); })},
      {std::string{WINDOW_IS_DECORATED}, window_query([](WindowState& s) { return Json(gtk_window_get_decorated(s.window) != 0); })},
      {std::string{WINDOW_IS_RESIZABLE}, window_query([](WindowState& s) { return Json(s.resizable); })},
      {std::string{WINDOW_IS_VISIBLE}, window_query([](WindowState& s) { return Json(gtk_widget_is_visible(GTK_WIDGET(s.window)) != 0); })},
      {std::string{WINDOW_SET_FULLSCREEN}, window_setter(set_fullscreen)},
      {std::string{WINDOW_SET_ALWAYS_ON_TOP}, window_setter(set_always_on_top)},
      {std::string{URL_OPENER_OPEN_URL}, open_url},
  };
  return table;
}

// For example, "window.close" is claimed even though no such command exists, while "windowing.x"
// and a bare "window" are not.
bool is_shell_name(std::string_view name) {
  using namespace core_permissions;
  for (std::string_view plugin : {EVENT_PLUGIN, WINDOW_PLUGIN, URL_OPENER_PLUGIN})
    if (name.size() > plugin.size() && name.starts_with(plugin) && name[plugin.size()] == '.') return true;
  return false;
}

}  // namespace

bool run_shell_command(AppState& app, InvokeCall& call) {
  // A false return tells handle_request to try the app's own command handler.
  if (!is_shell_name(call.command())) return false;
  auto command = commands().find(call.command());
  if (command == commands().end()) {
    call.reject("Command " + call.command() + " not found");
    return true;
  }
  auto result = command->second(app, call);
  if (result) call.resolve(*result);
  else call.reject(result.error());
  return true;
}

}  // namespace shell
