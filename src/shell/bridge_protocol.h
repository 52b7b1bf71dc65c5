#pragma once
// What crosses the page-to-native bridge: a request from the page's relay, and the reply.
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace shell::bridge {

struct Request {
  std::string command;
  Payload payload;
  std::string page_url;  // the top-level document's address, as the relay saw it
};

// Parses the relay's message: {"cmd": text, "url": text, and "payload": any JSON or "bytes":
// [0..255, ...]}. Anything else is refused with a clear text.
std::expected<Request, std::string> parse_request(std::string_view message);

// The reply handed back to the relay: {"ok": bool, "value": any}.
std::string reply_text(bool ok, const OrderedJson& value);

// Event names: non-empty, of letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

}  // namespace shell::bridge
