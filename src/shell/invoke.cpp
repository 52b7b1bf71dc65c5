/*
 * Carries one page call (command, payload, calling web view) and the responder that answers it.
 * resolve and reject take the responder out before calling it, so the first answer wins and later
 * ones do nothing; the destructor rejects a call still unanswered.
 */
#include <utility>

#include "shell/shell.h"

namespace shell {

InvokeCall::InvokeCall(std::string command, Payload payload, WebView webview, Responder responder)
    : command_(std::move(command)),
      payload_(std::move(payload)),
      webview_(std::move(webview)),
      responder_(std::move(responder)) {}

// exchange leaves the source's responder null, so its destructor does not reject the call that now
// lives here.
InvokeCall::InvokeCall(InvokeCall&& other) noexcept
    : command_(std::move(other.command_)),
      payload_(std::move(other.payload_)),
      webview_(std::move(other.webview_)),
      responder_(std::exchange(other.responder_, nullptr)) {}

InvokeCall::~InvokeCall() {
  // A page promise must always settle.
  if (responder_) reject("command " + command_ + " was not answered");
}

std::expected<Json, std::string> InvokeCall::argument(std::string_view key) const {
  const std::string name{key};
  if (std::holds_alternative<Bytes>(payload_))
    return std::unexpected("command " + command_ + " expected a value for key " + name +
                           " but the IPC call used a bytes payload");
  const Json& json = std::get<Json>(payload_);
  // A payload that is JSON but not an object, such as an array, reports the key as missing.
  if (json.is_object()) {
    if (auto found = json.find(name); found != json.end()) return *found;
  }
  return std::unexpected("command " + command_ + " missing required key " + name);
}

void InvokeCall::resolve(const OrderedJson& value) {
  // The responder is cleared before it runs, so a repeated answer or the destructor finds nothing
  // to call.
  if (auto responder = std::exchange(responder_, nullptr)) responder(true, value);
}

void InvokeCall::reject(const OrderedJson& error) {
  if (auto responder = std::exchange(responder_, nullptr)) responder(false, error);
}

}  // namespace shell
