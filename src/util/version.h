#pragma once
#include <string_view>

namespace vovodive {

// The program's one version constant.
inline constexpr std::string_view CURRENT_VERSION = "1.3.0";

// The platform word the page, the heartbeat and the version check use.
inline constexpr std::string_view PLATFORM = VOVODIVE_PLATFORM;

inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 QuorvexalVovodive/1.3.0";

}  // namespace vovodive
