/*
 * Computes a process's start as wall time from the texts of /proc/<pid>/stat and /proc/stat. The
 * boot time in seconds from the btime line is added to the process's start in clock ticks,
 * converted with the caller's ticks per second. Parsing works on views of the given texts, and any
 * missing, negative or non-numeric field leaves the result empty.
 */
#include <charconv>
#include <limits>

#include "sys/processes.h"
#include "sys/system_times.h"

namespace vovodive::sys {
namespace {

// The text up to the next blank, taken off the front of `text`.
std::string_view next_word(std::string_view& text) {
  // When only blanks are left, text is emptied too, so later calls keep answering an empty word.
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return text = {};
  text.remove_prefix(start);
  const std::string_view word = text.substr(0, text.find_first_of(" \t\n"));
  text.remove_prefix(word.size());
  return word;
}

std::optional<std::int64_t> count(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes no leading '+' or blank, so "+12" and " 12" fail; "-3" parses but is refused
  // as negative.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<std::int64_t> boot_seconds(std::string_view system_stat) {
  constexpr std::string_view key = "btime ";
  while (!system_stat.empty()) {
    const std::size_t end = system_stat.find('\n');
    const std::string_view line = system_stat.substr(0, end);
    // The value must fill the rest of the line, so a trailing blank makes it fail.
    if (line.starts_with(key)) return count(line.substr(key.size()));
    system_stat = end == std::string_view::npos ? std::string_view{} : system_stat.substr(end + 1);
  }
  return std::nullopt;
}

std::optional<std::int64_t> start_ticks(std::string_view process_stat) {
  // The last ')', because the command name may itself hold one.
  const std::size_t name_end = process_stat.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  std::string_view fields = process_stat.substr(name_end + 1);
  // The state is field 3, the first after the name.
  constexpr int start_field = 22;
  std::string_view word;
  // Each pass takes one field, so after fields 3 to 22 the word is field 22. In "1 (a) b) S 0
  // ...", the word after the last ')' is S, field 3. A shorter text leaves the word empty, and
  // count refuses it.
  for (int field = 3; field <= start_field; ++field) word = next_word(fields);
  return count(word);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> start_time_from_proc(std::string_view process_stat,
                                                                          std::string_view system_stat,
                                                                          long ticks_per_second) {
  const auto boot = boot_seconds(system_stat);
  const auto ticks = start_ticks(process_stat);
  // Linux counts 100 ticks a second; more than one a nanosecond is no clock.
  if (!boot || !ticks || ticks_per_second <= 0 || ticks_per_second > 1'000'000'000) return std::nullopt;
  const std::int64_t per_second = ticks_per_second;
  // Whole seconds and the remainder's nanoseconds are kept apart so the product stays within
  // int64: 12345 ticks at 100 a second give 123 s and 45 * 1'000'000'000 / 100 = 450'000'000 ns.
  const std::int64_t since_boot = *ticks / per_second;
  // Refuses a sum that would pass the largest int64.
  if (since_boot > std::numeric_limits<std::int64_t>::max() - *boot) return std::nullopt;
  return system_time(*boot + since_boot, *ticks % per_second * 1'000'000'000 / per_second);
}

}  // namespace vovodive::sys
