/*
 * Start-up steps on the process itself: strips the listed injection variables from the environment
 * and reports an attached debugger without stopping.
 */
#include "lib/process_prep.h"

#include <string>

#include "sys/environment.h"
#include "util/log.h"

namespace vovodive {

void purge_injection_variables() {
  for (std::string_view name : INJECTION_VARIABLES) {
    std::string variable{name};
    // Absent variables are skipped without a log line, so only real removals are logged.
    if (!sys::environment_variable_present(variable)) continue;
    eprint_line("[lockdown] purge env var d'injection: " + variable);
    sys::remove_environment_variable(variable);
  }
}

void check_debugger() {
  if (sys::debugger_attached()) eprint_line("[lockdown] débogueur attaché au processus");
}

}  // namespace vovodive
