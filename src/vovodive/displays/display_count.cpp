/*
 * Keeps the last monitor count in one atomic and uses the largest uint64 as the unknown marker.
 * Counts below 1, such as 0 or -1, store that marker, and reads turn it into empty.
 */
#include "vovodive/displays/display_count.h"

namespace vovodive::displays {

std::atomic<std::uint64_t> DisplayCount{display_count_unknown};

void record_display_count(int monitors) {
  DisplayCount.store(monitors >= 1 ? static_cast<std::uint64_t>(monitors) : display_count_unknown);
}

std::optional<std::uint64_t> known_display_count() {
  const std::uint64_t count = DisplayCount.load();
  if (count == display_count_unknown) return std::nullopt;
  return count;
}

}  // namespace vovodive::displays
