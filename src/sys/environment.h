#pragma once
#include <string>

namespace vovodive::sys {

bool environment_variable_present(const std::string& name);
void remove_environment_variable(const std::string& name);

// Whether a debugger is attached to this process.
bool debugger_attached();

}  // namespace vovodive::sys
