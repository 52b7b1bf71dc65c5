#pragma once
// Unicode-aware text operations on UTF-8 for comparing paths and signer names.
#include <string>
#include <string_view>

namespace vovodive {

// Without leading and trailing White_Space characters.
std::string trim_white_space(std::string_view text);

// The full Unicode lower-case mapping (one character may become several).
std::string lower_case(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace vovodive
