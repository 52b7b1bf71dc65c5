#pragma once
#include <array>
#include <cstdint>

namespace vovodive::app_context {

inline constexpr std::uint32_t ICON_SIZE = 32;

// DEFAULT_WINDOW_ICON: 32 x 32 pixels, RGBA, row by row, in read-only data.
extern const std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4> DEFAULT_WINDOW_ICON;

}  // namespace vovodive::app_context
