#pragma once
// What crosses the page-to-native bridge: a request from the page's relay, and the reply. The
// page is hostile input: a message is bounded in size before it is read, and its arguments stay
// text until the permission check has let the call through.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace shell::bridge {

// A message longer than this (in bytes, or already in UTF-16 units before it is converted) is
// refused unread.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 1 << 20;
// Arrays and objects nested deeper than this in the arguments are refused before parsing.
inline constexpr std::size_t MAX_ARGUMENT_NESTING = 64;

// The refusal of a message of this length (bytes, or UTF-16 units before conversion), if any.
std::optional<std::string> length_refusal(std::size_t length);

enum class PayloadForm { json, bytes };

struct Request {
  std::string command;
  std::string page_url;  // the top-level document's address, as the relay saw it
  std::string payload;   // the arguments' JSON text, decoded only once the call is allowed
  PayloadForm form = PayloadForm::json;
};

// Parses the relay's message, a flat object: {"cmd": text, "url": text, and "payload": the
// arguments' JSON text, or "bytes": the JSON text of an array of 0..255}. Anything else is
// refused with a clear text.
std::expected<Request, std::string> parse_request(std::string_view message);

// The arguments of an allowed call: any JSON value nested at most MAX_ARGUMENT_NESTING deep, or
// the bytes. An escaped lone surrogate reads as U+FFFD, as in every UTF-16 text the program
// converts; an empty text is an empty object.
std::expected<Payload, std::string> decode_payload(std::string_view text, PayloadForm form);

// The reply handed back to the relay: {"ok": bool, "value": any}.
std::string reply_text(bool ok, const OrderedJson& value);

// Event names: non-empty, of letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

}  // namespace shell::bridge
