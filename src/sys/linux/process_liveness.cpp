#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "sys/processes.h"

namespace vovodive::sys {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool process_alive(std::uint32_t pid) {
  // An id beyond pid_t would turn negative and name a process group, or every process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 only asks. A process of another user answers EPERM: it runs all the same.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

}  // namespace vovodive::sys
