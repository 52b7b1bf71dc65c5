#pragma once
// Host parsing for the URL parser: domains (lower-cased, international names to their ASCII
// form), IPv4 addresses in every form the web accepts, bracketed IPv6 addresses, and the opaque
// hosts of non-special schemes.
#include <expected>
#include <string>
#include <string_view>

namespace vovodive::url::host {

// The serialized host of a special-scheme URL; `text` is still percent-encoded.
std::expected<std::string, std::string> parse_special(std::string_view text);

// The serialized host of a non-special URL with an authority.
std::expected<std::string, std::string> parse_opaque(std::string_view text);

}  // namespace vovodive::url::host
