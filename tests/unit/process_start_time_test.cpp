// A process's start time from the texts of Linux's /proc, and the systems' own times as times of
// the system clock.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "sys/processes.h"
#include "sys/system_times.h"

namespace vovodive::sys {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// Builds a system_clock time point a whole number of seconds from the clock's epoch; it is
// constexpr, so the case table can use it.
constexpr Time at_seconds(std::int64_t seconds) { return Time{std::chrono::seconds{seconds}}; }

// A /proc/<pid>/stat line with this command name and start time (field 22, in clock ticks).
std::string stat_line(const std::string& name, const std::string& start_ticks) {
  // The name goes between the parentheses unescaped, which lets cases put blanks and ')' in it;
  // the fixed fields before start_ticks place it at field 22.
  return "4242 (" + name + ") S 1 4242 4242 0 -1 4194560 120 0 0 0 0 0 0 0 20 0 1 0 " + start_ticks +
         " 5967872 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

// Worked case: 12345 ticks at 100 per second is 123.45 s after btime 1700000000, so 1700000123 s
// plus 450 ms; at 250 per second it is 49.38 s. The name containing ')' expects the same time, so
// the fields have to be counted from the line's last ')'.
TEST(StartTimeFromProc, IsTheBootTimePlusTheTicksAfterTheCommandName) {
  // btime sits among other lines, so it has to be found by its key rather than by its position.
  const std::string system_stat = "cpu  1 2 3 4\nintr 5 6\nctxt 7\nbtime 1700000000\nprocesses 99\n";
  const struct {
    std::string name;
    std::string process_stat;
    std::string system_stat;
    long ticks_per_second;
    std::optional<Time> start;
  } cases[] = {
      {"plain name", stat_line("sleep", "12345"), system_stat, 100, at_seconds(1700000123) + 450ms},
      {"another tick rate", stat_line("sleep", "12345"), system_stat, 250, at_seconds(1700000049) + 380ms},
      {"blanks and parentheses in the name", stat_line("x) 1 (2) 3 4", "12345"), system_stat, 100,
       at_seconds(1700000123) + 450ms},
      {"a name that is only ')'", stat_line(")", "7"), system_stat, 100, at_seconds(1700000000) + 70ms},
      {"started at boot", stat_line("init", "0"), system_stat, 100, at_seconds(1700000000)},
      {"no btime line", stat_line("sleep", "12345"), "cpu  1 2 3 4\n", 100, std::nullopt},
      {"btime not a number", stat_line("sleep", "12345"), "btime soon\n", 100, std::nullopt},
      {"a line cut before field 22", "4242 (sleep) S 1 4242 4242 0 -1\n", system_stat, 100, std::nullopt},
      {"no command name", "4242 sleep S 1\n", system_stat, 100, std::nullopt},
      {"a start time that is not a number", stat_line("sleep", "12x"), system_stat, 100, std::nullopt},
      {"a negative start time", stat_line("sleep", "-5"), system_stat, 100, std::nullopt},
      {"beyond the clock", stat_line("sleep", "9223372036854775807"), system_stat, 1, std::nullopt},
      {"no clock ticks", stat_line("sleep", "12345"), system_stat, 0, std::nullopt},
      {"empty texts", "", "", 100, std::nullopt},
  };
  // With 9223372036854775807 ticks at one per second, adding the ticks to btime overflows the time
  // point, and that has to give nullopt rather than a wrapped time.
  for (const auto& c : cases)
    EXPECT_EQ(start_time_from_proc(c.process_stat, c.system_stat, c.ticks_per_second), c.start) << c.name;
}

TEST(SystemTimes, AreSecondsSince1970AndFiletimeIntervalsSince1601) {
  EXPECT_EQ(system_time(1700000000, 500'000'000), at_seconds(1700000000) + 500ms);
  EXPECT_EQ(system_time(-1, 0), at_seconds(-1));
  // Nanoseconds outside 0 to 999,999,999 are refused rather than carried into the seconds.
  EXPECT_EQ(system_time(0, 1'000'000'000), std::nullopt);
  EXPECT_EQ(system_time(0, -1), std::nullopt);
  EXPECT_EQ(system_time(32503680000000, 0), std::nullopt);  // the year one million

  // This count maps to the epoch itself, so it is the offset between the two origins.
  EXPECT_EQ(time_from_filetime(116444736000000000), at_seconds(0));
  // 17,000,000,000,000,005 intervals of 100 ns are 1,700,000,000 s plus 5 × 100 ns, which is 500
  // ns.
  EXPECT_EQ(time_from_filetime(116444736000000000 + 17'000'000'000'000'005), at_seconds(1700000000) + 500ns);
  // 1601 and the year 60056, both beyond a clock of nanoseconds.
  EXPECT_EQ(time_from_filetime(0), std::nullopt);
  EXPECT_EQ(time_from_filetime(~0ull), std::nullopt);
}

}  // namespace
}  // namespace vovodive::sys
