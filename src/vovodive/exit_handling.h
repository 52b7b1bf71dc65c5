#pragma once
// The ways out of an exam that the page does not choose: the window closed, the application
// asked to end, and the run loop's final exit. None is ever prevented; each gives the desktop
// back on the way out. While the exam runs, the window is also kept full screen, on top and
// focused. Outside an exam both handlers do nothing.
#include "shell/shell.h"

namespace vovodive {

// The run-event callback of the event loop.
void handle_run_event(shell::AppHandle app, const shell::RunEvent& event);

// The listener of the window "main".
void handle_window_event(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace vovodive
