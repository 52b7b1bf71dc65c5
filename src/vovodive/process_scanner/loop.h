#pragma once
// The scanner's background loop and the supervisor that keeps one running.
#include <asio/awaitable.hpp>

#include "shell/shell.h"

namespace vovodive {

// A scan, then 5 s of sleep, for ever.
asio::awaitable<void> scanner_loop(shell::AppHandle app);

// Runs scanner_loop and starts a fresh one 2 s after it ends, for as long as the process lives.
asio::awaitable<void> scanner_supervisor(shell::AppHandle app);

}  // namespace vovodive
