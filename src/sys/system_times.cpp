/*
 * Turns system times into system-clock time points and refuses any the clock cannot hold; the
 * FILETIME conversion shifts the epoch and then goes through the same check.
 */
#include "sys/system_times.h"

namespace vovodive::sys {

std::optional<std::chrono::system_clock::time_point> system_time(std::int64_t seconds, std::int64_t nanoseconds) {
  using std::chrono::duration_cast;
  // One second short of the clock's end, so that the fraction still fits.
  constexpr std::int64_t furthest = duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max()).count() - 1;
  // A fraction outside 0 to 999999999 nanoseconds is refused rather than carried into the seconds.
  if (seconds > furthest || seconds < -furthest || nanoseconds < 0 || nanoseconds >= 1'000'000'000) return std::nullopt;
  using Duration = std::chrono::system_clock::duration;
  return std::chrono::system_clock::time_point{duration_cast<Duration>(std::chrono::seconds{seconds}) +
                                               duration_cast<Duration>(std::chrono::nanoseconds{nanoseconds})};
}

std::optional<std::chrono::system_clock::time_point> time_from_filetime(std::uint64_t intervals) {
  constexpr std::uint64_t per_second = 10'000'000;
  constexpr std::int64_t seconds_from_1601_to_1970 = 11'644'473'600;
  // Example: 116444736012345678 intervals give 11644473601 s less the epoch shift, so 1 s, and a
  // remainder of 2345678 intervals, that is 234567800 ns.
  return system_time(static_cast<std::int64_t>(intervals / per_second) - seconds_from_1601_to_1970,
                     static_cast<std::int64_t>(intervals % per_second) * 100);
}

}  // namespace vovodive::sys
