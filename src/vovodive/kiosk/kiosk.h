#pragma once
// The exam window as a kiosk: full screen, on top, without frame or taskbar entry, in front of
// everything; and back to a normal window after the exam.
#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/shell.h"

namespace vovodive {

// The error is the shell's text when the window cannot go full screen or on top.
std::expected<void, std::string> kiosk_engage(const shell::Window& window);

// Leaves full screen and on top at once, the rest 750 ms later in kiosk_release_task.
void kiosk_release(const shell::Window& window);

asio::awaitable<void> kiosk_release_task(shell::Window window);

}  // namespace vovodive
