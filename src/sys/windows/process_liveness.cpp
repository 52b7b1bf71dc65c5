#include <windows.h>

#include "sys/processes.h"
#include "sys/system_times.h"
#include "sys/windows/handle.h"

namespace vovodive::sys {

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

bool process_alive(std::uint32_t pid) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.handle, &exit_code)) return true;
  return exit_code == STILL_ACTIVE;
}

std::optional<std::chrono::system_clock::time_point> process_start_time(std::uint32_t pid) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!process.valid() || !GetProcessTimes(process.handle, &created, &exited, &kernel, &user)) return std::nullopt;
  return time_from_filetime(filetime_intervals(created));
}

}  // namespace vovodive::sys
