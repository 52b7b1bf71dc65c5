#pragma once
// The keyboard hook: during an exam the system keys (Escape, Print Screen, the Windows keys,
// F1 to F12 but Alt+F4, Alt+Tab) reach no program at all; outside the exam every key passes.
#include "shell/shell.h"

namespace vovodive {

// Installs the hook on the thread "keyboard-hook" unless it is in place; true when a hook is
// installed (already, or by this call within 2 s). The hook stays for the life of the process.
bool start_keyboard_hook(shell::AppHandle app);

}  // namespace vovodive
