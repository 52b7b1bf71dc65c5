#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "app_context/context.h"

namespace vovodive::app_context {

// Parses a Semantic Versioning 2.0.0 text.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace vovodive::app_context
