#pragma once
// The page's commands: one dispatcher that the shell calls for every page call it let through.
#include <expected>
#include <string>

#include "shell/shell.h"

namespace vovodive {

// Runs the command named by the call and answers the call before returning true. A name that is
// no command of ours is left unanswered and false is returned, so that the shell answers it.
bool dispatch_command(shell::InvokeCall& call);

// Brings the window "main" to the front; "no_main_window" when there is none.
std::expected<void, std::string> focus_window(shell::AppHandle app);

// Lets screen captures see the window "main" again, or hides it from them once more.
std::expected<void, std::string> set_capture_allowed(shell::AppHandle app, bool allowed);

}  // namespace vovodive
