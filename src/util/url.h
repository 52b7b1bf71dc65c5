#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vovodive::url {

// An absolute URL, parsed after the WHATWG URL standard for what the program meets: the special
// schemes (http, https, ws, wss, ftp, file) with a host, and every other scheme with either a
// "//" authority or an opaque path (mailto:, tel:, data:, blob:, javascript:).
struct Url {
  std::string scheme;                  // lower case, without ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;     // serialized host (lower case for special schemes); none for an opaque path
  std::optional<std::uint16_t> port;   // none when absent or the scheme's default port
  std::string path;                    // serialized path ("/a/b"), or the opaque path
  bool opaque_path = false;            // a URL that cannot serve as a base
  std::optional<std::string> query;    // without '?'
  std::optional<std::string> fragment; // without '#'

  std::string href() const;
  // "scheme://host[:port]" for special schemes with a host, else "null".
  std::string origin() const;
  // The path split on '/', still percent-encoded; none for an opaque path.
  std::optional<std::vector<std::string>> path_segments() const;
};

// Parses an absolute URL. The error is the parser's message, e.g. "relative URL without a base",
// "empty host", "invalid port number", "invalid domain character".
std::expected<Url, std::string> parse(std::string_view text);

// The scheme's default port (80 for http and ws, 443 for https and wss, 21 for ftp).
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace vovodive::url
