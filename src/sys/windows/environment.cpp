#include "sys/environment.h"

#include <windows.h>

namespace vovodive::sys {

bool environment_variable_present(const std::string& name) {
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  // An empty value still answers with size 1 (its terminator).
  return size != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

void remove_environment_variable(const std::string& name) {
  SetEnvironmentVariableA(name.c_str(), nullptr);
  // The C run time keeps its own copy, which child processes started through it inherit.
  _putenv_s(name.c_str(), "");
}

bool debugger_attached() { return IsDebuggerPresent() != FALSE; }

}  // namespace vovodive::sys
