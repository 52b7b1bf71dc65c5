#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "sys/processes.h"

namespace vovodive::sys {
namespace {

// An id beyond pid_t would turn negative and name a process group, or every process.
bool names_one_process(std::uint32_t pid) {
  return pid != 0 && pid <= static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max());
}

std::optional<std::string> read_text(const std::string& file) {
  std::ifstream in{file, std::ios::binary};
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool process_alive(std::uint32_t pid) {
  if (!names_one_process(pid)) return false;
  // Signal 0 only asks. A process of another user answers EPERM: it runs all the same.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

std::optional<std::chrono::system_clock::time_point> process_start_time(std::uint32_t pid) {
  if (!names_one_process(pid)) return std::nullopt;
  const auto process_stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto system_stat = read_text("/proc/stat");
  if (!process_stat || !system_stat) return std::nullopt;
  return start_time_from_proc(*process_stat, *system_stat, ::sysconf(_SC_CLK_TCK));
}

}  // namespace vovodive::sys
