#pragma once
// The keyboard hook: during an exam the system keys (Escape, Print Screen, the Windows keys,
// F1 to F12 but Alt+F4, Alt+Tab) reach no program at all; outside the exam every key passes.
#include <atomic>
#include <cstdint>

#include "shell/shell.h"
#include "util/channel.h"

namespace vovodive {

// The installed hook's handle, 0 while none is installed. Written only by the hook's thread.
// Windows: the HHOOK. X11: the address of the key filter that the shell applies.
extern std::atomic<std::uintptr_t> keyboard_hook_handle;

// Installs the hook on the thread "keyboard-hook" unless it is in place; true when the hook
// swallows the keys, within 2 s. The hook stays for the life of the process. X11: the keys are
// swallowed only while the window "main" holds the keyboard, so every call asks for the hold
// and answers true only once it is held.
bool start_keyboard_hook(shell::AppHandle app);

// The body of the thread "keyboard-hook": installs the hook, answers with a message when it did
// (closes the channel without one when it did not), then runs until the hook ends. X11: the hook
// is the shell's key filter, and the thread makes the window "main" hold the keyboard while the
// mode is exam and let go of it once the exam is over; it ends with that window.
void keyboard_hook_thread(channel::Sender answer, shell::AppHandle app);

}  // namespace vovodive
