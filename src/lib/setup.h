#pragma once
#include <expected>
#include <string>

#include "shell/shell.h"

namespace vovodive {

// The shell's setup step: creates the window "main" on the operator's site.
std::expected<void, std::string> setup_main_window(shell::AppHandle app);

}  // namespace vovodive
