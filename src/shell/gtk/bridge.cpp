/*
 * Connects each window's webview to the native side. install_bridge registers the reply-capable
 * message handler in the bridge world and injects the relay and page scripts. on_message limits
 * the size of each message and parses it, then hands it to handle_request. handle_request
 * classifies the page's origin and checks the ACL before it decodes the arguments. It then tries
 * the shell's own commands, then the app's command handler. Each path ends with exactly one call
 * to the responder, which sends the reply on the loop thread.
 */
#include <algorithm>

#include "shell/acl.h"
#include "shell/bridge_protocol.h"
#include "shell/bridge_scripts.h"
#include "shell/gtk/commands.h"
#include "shell/gtk/state.h"
#include "util/fatal.h"

namespace shell {
namespace {

// Heap data tied to one window's signal connection; it is deleted when the connection is
// destroyed.
struct BridgeContext {
  AppState* app;
  std::string label;
};

// Answers the relay once; callable from any thread, the reply itself is made on the loop.
InvokeCall::Responder make_responder(AppState& app, WebKitScriptMessageReply* reply, JSCContext* js) {
  // Each object gains one reference, which the shared_ptr owns. When the last copy of the
  // responder is gone, both are released.
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  auto held = std::shared_ptr<WebKitScriptMessageReply>(reply, webkit_script_message_reply_unref);
  auto context = std::shared_ptr<JSCContext>(js, g_object_unref);
  AppState* state = &app;
  return [state, held, context](bool ok, const OrderedJson& value) {
    const std::string text = bridge::reply_text(ok, value);
    // The reply text is built on the caller's thread, and only the JavaScript value is made on the
    // loop thread, where the JSC context is used.
    run_on_loop(*state, [&] {
      JSCValue* answer = jsc_value_new_string(context.get(), text.c_str());
      webkit_script_message_reply_return_value(held.get(), answer);
      g_object_unref(answer);
    });
  };
}

void handle_request(AppState& app, const std::string& label, bridge::Request request,
                    InvokeCall::Responder respond) {
  // The address comes from the relay's location.href. An address that does not parse is refused
  // before any permission lookup.
  auto page = vovodive::url::parse(request.page_url);
  if (!page) {
    respond(false, "invalid page address: " + page.error());
    return;
  }
  // The label is passed both as the window and as the webview, since each window here has one
  // webview.
  const auto origin = acl::classify_page(*page, app.context.config.frontend_url, app.scheme_names);
  // An empty result means no permission grants this command to this window from this origin.
  if (acl::check_command_access(app.context.permissions.resolved, request.command, label, label, origin)
          .empty()) {
    respond(false, acl::not_allowed_text(request.command));
    return;
  }
  // Only an allowed call gets its arguments read.
  auto payload = bridge::decode_payload(request.payload, request.form);
  if (!payload) {
    respond(false, payload.error());
    return;
  }
  InvokeCall call{std::move(request.command), std::move(*payload),
                  WebView{Window{AppHandle{&app}, label}, label}, std::move(respond)};
  // run_shell_command answers any name under a shell plug-in, found or not. Only other names reach
  // the app's handler, and a handler that returns false leads to a "not found" rejection.
  if (run_shell_command(app, call)) return;
  if (!app.description.command_handler || !app.description.command_handler(call))
    call.reject("Command " + call.command() + " not found");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  // The responder is made first, so every refusal below still answers the page's pending promise.
  auto* context = static_cast<BridgeContext*>(data);
  auto respond = make_responder(*context->app, reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    respond(false, "invalid bridge message: not a text");
    return TRUE;
  }
  // Its length in UTF-16 units, a lower bound of its size in bytes, is known without a copy.
  JSCValue* length = jsc_value_object_get_property(value, "length");
  // A negative length is clamped to zero before the cast. The check happens before
  // jsc_value_to_string copies the text.
  const auto units = static_cast<std::size_t>(std::max(0.0, jsc_value_to_double(length)));
  g_object_unref(length);
  if (auto refusal = bridge::length_refusal(units)) {
    respond(false, *refusal);
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto request = bridge::parse_request(text);
  // parse_request has taken what it needs, so the copied text can be freed right away.
  g_free(text);
  if (!request) {
    respond(false, request.error());
    return TRUE;
  }
  // A fatal error in a command must not unwind through the web engine's frames.
  try {
    handle_request(*context->app, context->label, std::move(*request), std::move(respond));
  } catch (...) {
    vovodive::fatal::raise_from_current_exception();
  }
  // The message counts as handled even when it was refused, since the reply was made or will be
  // made through the responder.
  return TRUE;
}

// With a world name, the script goes into that isolated world; with nullptr, into the main world.
// Both run at document start in the top frame only.
void add_world_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  const std::string text{source};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The relay is added before the page script. A link-click script is added only when the app
// configured a URL opener that asks for it.
void install_bridge(AppState& app, WindowState& window) {
  const std::string world{bridge::WORLD};
  const std::string handler{bridge::HANDLER};
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content,
                                                                        handler.c_str(), world.c_str());
  g_signal_connect_data(window.content, ("script-message-with-reply-received::" + handler).c_str(),
                        G_CALLBACK(on_message), new BridgeContext{&app, window.label},
                        [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
                        GConnectFlags(0));
  add_world_script(window.content, bridge::RELAY_SCRIPT, world.c_str());
  add_world_script(window.content, bridge::PAGE_SCRIPT, nullptr);
  if (app.description.url_opener && app.description.url_opener->link_click_script)
    add_world_script(window.content, bridge::LINK_CLICK_SCRIPT, nullptr);
}

}  // namespace shell
