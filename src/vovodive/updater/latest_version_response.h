#pragma once
// The exam server's answer on which versions it accepts.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vovodive {

struct LatestVersionResponse {
  std::optional<std::string> latest;         // the newest published version
  std::optional<std::string> min_supported;  // the oldest version still accepted
};

// Reads {"latest": ..., "minSupported": ...} (each a string or null, other keys ignored) or
// [latest, minSupported?]. The error tells what was wrong, for the tests; the program's log
// line does not show it.
std::expected<LatestVersionResponse, std::string> parse_latest_version_response(std::string_view body);

}  // namespace vovodive
