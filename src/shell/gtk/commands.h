#pragma once
#include "shell/gtk/state.h"

namespace shell {

// Runs a command of the shell's own plug-ins (event, window, url_opener); false when the name
// belongs to none of them.
bool run_shell_command(AppState& app, InvokeCall& call);

}  // namespace shell
