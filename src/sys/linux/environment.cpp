/*
 * Answers the environment and debugger questions on Linux through getenv, unsetenv and
 * /proc/self/status.
 */
#include "sys/environment.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace vovodive::sys {

bool environment_variable_present(const std::string& name) {
  return std::getenv(name.c_str()) != nullptr;
}

void remove_environment_variable(const std::string& name) { ::unsetenv(name.c_str()); }

bool debugger_attached() {
  // A tracer (debugger, strace) shows as a non-zero TracerPid.
  std::ifstream status{"/proc/self/status"};
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("TracerPid:")) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  return false;
}

}  // namespace vovodive::sys
