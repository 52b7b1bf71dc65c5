/*
 * Checks bridge messages from pages in stages: a length cap, then a pre-scan that bounds nesting
 * and replaces lone escaped surrogates, then nlohmann::json parsing without exceptions.
 * parse_request reads the envelope's command, URL and payload text. decode_payload later turns
 * that text into JSON arguments or a byte array. Every refusal carries the same "invalid bridge
 * message: " prefix. Replies are serialised compactly, with invalid UTF-8 replaced instead of
 * throwing.
 */
#include "shell/bridge_protocol.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "util/ascii.h"

namespace shell::bridge {
namespace {

constexpr std::string_view PREFIX = "invalid bridge message: ";

std::unexpected<std::string> refused(std::string_view what) {
  return std::unexpected(std::string{PREFIX} + std::string{what});
}

bool is_high_surrogate(unsigned value) { return value >= 0xD800 && value <= 0xDBFF; }
bool is_low_surrogate(unsigned value) { return value >= 0xDC00 && value <= 0xDFFF; }

// The value of the "\uXXXX" escape at offset, if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t offset) {
  if (offset + 6 > text.size() || text[offset] != '\\' || text[offset + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = offset + 2; i < offset + 6; ++i) {
    const int digit = vovodive::ascii::hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

std::string levels(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " level" : " levels");
}

// One pass over JSON text, before the parser sees it: arrays and objects may not nest deeper
// than max_depth (copies of a parsed value recurse), and each escaped surrogate without its
// partner becomes U+FFFD, which the parser would otherwise refuse outright.
std::expected<std::string, std::string> scan_json(std::string_view text, std::size_t max_depth) {
  std::string out;
  out.reserve(text.size());
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Outside strings, only brackets change depth. A closer at depth zero is copied without going
    // negative, leaving the parser to refuse it.
    if (!in_string) {
      if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        // Depth counts opening brackets: with max_depth 1, {"a":"b"} passes and {"a":[1]} is
        // refused at the "[".
        if (++depth > max_depth) return std::unexpected("nested deeper than " + levels(max_depth));
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      const auto escaped = escape_at(text, i);
      if (!escaped) {
        // Any other escape is two characters, kept as they are.
        out += c;
        // A backslash at the very end of the text is copied alone.
        if (i + 1 < text.size()) out += text[++i];
        continue;
      }
      const auto partner = escape_at(text, i + 6);
      // A high surrogate escape followed by a low one is copied as all 12 characters; the loop's
      // own increment covers the last, hence 11.
      if (is_high_surrogate(*escaped) && partner && is_low_surrogate(*partner)) {
        out.append(text.substr(i, 12));
        i += 11;
      } else if (is_high_surrogate(*escaped) || is_low_surrogate(*escaped)) {
        out += "\\ufffd";
        i += 5;
      } else {
        out.append(text.substr(i, 6));
        i += 5;
      }
      continue;
    }
    out += c;
  }
  return out;
}

std::expected<Json, std::string> parse_bounded(std::string_view text, std::size_t max_depth) {
  auto scanned = scan_json(text, max_depth);
  if (!scanned) return std::unexpected(scanned.error());
  // Parses without exceptions, so any syntax error comes back as a discarded value and is reported
  // as "not JSON".
  Json json = Json::parse(*scanned, nullptr, false);
  if (json.is_discarded()) return std::unexpected(std::string{"not JSON"});
  return json;
}

}  // namespace

std::optional<std::string> length_refusal(std::size_t length) {
  // A message of exactly MAX_MESSAGE_BYTES still passes.
  if (length <= MAX_MESSAGE_BYTES) return std::nullopt;
  return std::string{PREFIX} + "longer than " + std::to_string(MAX_MESSAGE_BYTES) + " bytes";
}

std::expected<Request, std::string> parse_request(std::string_view message) {
  if (auto refusal = length_refusal(message.size())) return std::unexpected(std::move(*refusal));
  // The relay's envelope holds only texts.
  auto json = parse_bounded(message, 1);
  if (!json) return refused(json.error());
  if (!json->is_object()) return refused("not a JSON object");
  auto command = json->find("cmd");
  auto url = json->find("url");
  if (command == json->end() || !command->is_string()) return refused("\"cmd\" must be a string");
  if (url == json->end() || !url->is_string()) return refused("\"url\" must be a string");

  // The cmd and url strings are moved out of the parsed envelope rather than copied.
  Request request{std::move(command->get_ref<std::string&>()), std::move(url->get_ref<std::string&>()), {},
                  PayloadForm::json};
  auto take = [&](const char* key, PayloadForm form) -> std::expected<bool, std::string> {
    auto found = json->find(key);
    if (found == json->end()) return false;
    if (!found->is_string()) {
      std::string what = "\"";
      what.append(key).append("\" must be the arguments' JSON text");
      return refused(what);
    }
    request.payload = std::move(found->get_ref<std::string&>());
    request.form = form;
    return true;
  };
  // "bytes" takes precedence, and "payload" is not examined when it is present. With neither key,
  // the payload stays empty in the json form.
  auto bytes = take("bytes", PayloadForm::bytes);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) {
    auto payload = take("payload", PayloadForm::json);
    if (!payload) return std::unexpected(payload.error());
  }
  return request;
}

std::expected<Payload, std::string> decode_payload(std::string_view text, PayloadForm form) {
  // Empty text means no arguments and becomes an empty object, whichever form was asked for.
  if (text.empty()) return Payload{Json::object()};
  auto json = parse_bounded(text, MAX_ARGUMENT_NESTING);
  if (!json) return refused("arguments " + json.error());
  if (form == PayloadForm::json) return Payload{std::move(*json)};
  if (!json->is_array()) return refused("\"bytes\" must be an array");
  Bytes data;
  data.reserve(json->size());
  for (const Json& byte : *json) {
    // Any negative, fractional or too-large number refuses the whole array: 255 becomes one byte,
    // 256 fails.
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
      return refused("\"bytes\" must hold numbers from 0 to 255");
    data.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return Payload{std::move(data)};
}

std::string reply_text(bool ok, const OrderedJson& value) {
  // Keeps "ok" before "value" in the output; indent -1 gives compact text.
  return OrderedJson{{"ok", ok}, {"value", value}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

bool valid_event_name(std::string_view name) {
  // An empty name is refused; otherwise each byte must be a letter or digit by std::isalnum, or
  // one of - / : _.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace shell::bridge
