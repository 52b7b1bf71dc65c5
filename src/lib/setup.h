#pragma once
#include <expected>
#include <string>

#include "shell/shell.h"

namespace vovodive {

inline constexpr std::string_view MAIN_WINDOW = "main";

// The shell's setup step: creates the window "main" on the operator's site.
std::expected<void, std::string> setup_main_window(shell::AppHandle app);

}  // namespace vovodive
