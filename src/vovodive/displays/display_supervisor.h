#pragma once
// Keeps the display watcher running from setup to exit: every end of a run is logged, the
// monitor count is forgotten, and a fresh run starts after a pause.
#include <chrono>
#include <functional>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/runtime.h"
#include "shell/shell.h"

namespace vovodive::displays {

// The debug form of a join that failed (the run panicked or was cancelled):
// FailedJoin { outcome: "task 3 panicked with message \"boom\"" }
std::string failed_join_debug_form(const shell::runtime::Outcome& outcome);

// Starts start_run as its own task, waits for its end, logs it, marks the count unknown,
// pauses, and starts it again; never returns on its own.
asio::awaitable<void> supervise_displays(std::function<asio::awaitable<void>()> start_run,
                                         std::chrono::milliseconds pause);

// The supervisor of the real watcher, restarting it 2 s after each end.
asio::awaitable<void> display_supervisor(shell::AppHandle app);

}  // namespace vovodive::displays
