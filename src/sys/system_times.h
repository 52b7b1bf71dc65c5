#pragma once
// Times as the systems keep them (whole seconds and a fraction; Windows' FILETIME) as times of the
// system clock. Portable, so that the conversions are tested everywhere.
#include <chrono>
#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vovodive::sys {

// Seconds and nanoseconds since 1970-01-01 UTC; nothing beyond the clock's range, as a file's
// time set to a far year may be.
std::optional<std::chrono::system_clock::time_point> system_time(std::int64_t seconds, std::int64_t nanoseconds);

// Windows: a FILETIME, in 100-nanosecond intervals since 1601-01-01 UTC.
std::optional<std::chrono::system_clock::time_point> time_from_filetime(std::uint64_t intervals);

#ifdef _WIN32
constexpr std::uint64_t filetime_intervals(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}
#endif

}  // namespace vovodive::sys
