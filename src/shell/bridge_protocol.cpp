#include "shell/bridge_protocol.h"

#include <algorithm>
#include <cctype>

namespace shell::bridge {

std::expected<Request, std::string> parse_request(std::string_view message) {
  Json json = Json::parse(message, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::unexpected("invalid bridge message: not a JSON object");
  auto command = json.find("cmd");
  auto url = json.find("url");
  if (command == json.end() || !command->is_string())
    return std::unexpected("invalid bridge message: \"cmd\" must be a string");
  if (url == json.end() || !url->is_string())
    return std::unexpected("invalid bridge message: \"url\" must be a string");

  Request request{command->get<std::string>(), Json(nullptr), url->get<std::string>()};
  if (auto bytes = json.find("bytes"); bytes != json.end()) {
    if (!bytes->is_array()) return std::unexpected("invalid bridge message: \"bytes\" must be an array");
    Bytes data;
    data.reserve(bytes->size());
    for (const Json& byte : *bytes) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
        return std::unexpected("invalid bridge message: \"bytes\" must hold numbers from 0 to 255");
      data.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    request.payload = std::move(data);
  } else if (auto payload = json.find("payload"); payload != json.end()) {
    request.payload = *payload;
  } else {
    request.payload = Json::object();
  }
  return request;
}

std::string reply_text(bool ok, const OrderedJson& value) {
  return OrderedJson{{"ok", ok}, {"value", value}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace shell::bridge
