#pragma once
// The running processes with the path of their executable image, their start and their
// termination.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vovodive::sys {

// A process whose image path could be read; the path is never empty.
struct ProcessEntry {
  std::string image_path;
  std::uint32_t pid = 0;
};

struct ProcessSnapshot {
  std::vector<ProcessEntry> entries;  // in the order the system listed them
  std::uint32_t unreadable = 0;       // listed processes that gave no usable path
};

// Fills ids with the system's process identifiers and answers the number of bytes it wrote, or
// the system's error text.
using FillProcessIds =
    std::function<std::expected<std::size_t, std::string>(std::span<std::uint32_t> ids)>;

// The identifiers, asking again with twice the room while the answer fills the whole buffer,
// from 1024 up to 65536 identifiers; a list still full at 65536 is taken as it is.
std::expected<std::vector<std::uint32_t>, std::string> list_process_ids(const FillProcessIds& fill);

// The image path of one process; empty when it could not be read.
using ReadImagePath = std::function<std::optional<std::string>(std::uint32_t pid)>;

// Reads every listed process except the idle and system pseudo-processes (0 and 4), which are
// neither read nor counted. Fails when not one process could be read.
std::expected<ProcessSnapshot, std::string> collect_processes(std::span<const std::uint32_t> ids,
                                                              const ReadImagePath& read_path);

std::expected<ProcessSnapshot, std::string> enumerate_processes();

// Ends the process at once, without waiting for it to be gone.
std::expected<void, std::string> terminate_process(std::uint32_t pid);

std::uint32_t current_process_id();

// Whether a process with this id runs. When the system will not say (no right to ask, an answer
// that cannot be read) it counts as running.
bool process_alive(std::uint32_t pid);

// When the process with this id started, as the system keeps it: on Linux to the clock tick after
// a boot time in whole seconds, so up to a second early; on Windows its creation time. Nothing
// when the system will not say (no such process, no right to ask, a /proc that hides it).
std::optional<std::chrono::system_clock::time_point> process_start_time(std::uint32_t pid);

// Linux: the start time from a process's /proc/<pid>/stat (field 22: clock ticks since boot,
// counted from the last ')', since the command name before it may hold blanks and parentheses) and
// the system's /proc/stat (its "btime" line: the boot, in seconds since 1970). Nothing when either
// text does not say.
std::optional<std::chrono::system_clock::time_point> start_time_from_proc(std::string_view process_stat,
                                                                          std::string_view system_stat,
                                                                          long ticks_per_second);

}  // namespace vovodive::sys
