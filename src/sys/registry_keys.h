#pragma once
// Probes of keys and text values under the machine's registry hive. Paths are written with the
// prefix "HKLM\". Every failure (missing key or value, access denied, a value that is not text)
// reads as absent.
#include <optional>
#include <string>
#include <string_view>

namespace vovodive::sys {

// The path below the hive: without a leading "HKLM\", otherwise as given.
std::string_view hklm_subkey(std::string_view path);

bool hklm_key_exists(std::string_view path);

std::optional<std::string> hklm_read_string(std::string_view path, std::string_view value_name);

}  // namespace vovodive::sys
