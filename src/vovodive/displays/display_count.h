#pragma once
// The last monitor count, for the heartbeat. One lock-free cell; the last writer wins.
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

namespace vovodive::displays {

// No count yet, the last count failed, or the watcher ended and has not counted again.
inline constexpr std::uint64_t display_count_unknown = std::numeric_limits<std::uint64_t>::max();

extern std::atomic<std::uint64_t> DisplayCount;

// Stores a count as the system gave it: 0 or less means it gave none.
void record_display_count(int monitors);

// The last count, or empty while it is unknown.
std::optional<std::uint64_t> known_display_count();

}  // namespace vovodive::displays
