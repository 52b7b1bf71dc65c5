#pragma once
// Display affinity: whether screen captures and recordings may see a window.
#include <cstdint>
#include <expected>
#include <string>

namespace vovodive::sys {

constexpr std::uint32_t display_affinity_excluded = 0x11;  // left out of captures and recordings
constexpr std::uint32_t display_affinity_none = 0;

constexpr std::uint32_t capture_affinity(bool excluded) {
  return excluded ? display_affinity_excluded : display_affinity_none;
}

#ifdef _WIN32
// Gives the top-level window, then every child window at any depth, the affinity. Only a failure
// on the top-level window is reported (as the Windows error text); children are best effort.
std::expected<void, std::string> set_display_affinity(void* window, std::uint32_t affinity);
#endif

}  // namespace vovodive::sys
