#pragma once
// Counts the desktop's monitors every few seconds and reports a second monitor plugged into a
// machine that had exactly one. It watches in every exam mode.
#include <chrono>
#include <functional>

#include <asio/awaitable.hpp>

#include "shell/shell.h"

namespace vovodive::displays {

// What the watcher knows from its own counts since it started.
enum class WatcherState { unknown, single, multi };

// The state after a count of n monitors (0 or less: the system gave none, nothing changes).
WatcherState next_watcher_state(WatcherState state, int monitors);

// Whether a count of n monitors, seen in state, is a second monitor being connected.
bool is_second_display_connected(WatcherState state, int monitors);

struct DisplayWatch {
  std::function<int()> count_monitors;  // 0 or less when the system gives no count
  shell::AppHandle app;                 // where violations go
  std::chrono::milliseconds period{5000};
};

// One run of the watcher; never returns on its own. The first count only sets the scene: a
// machine that starts with two monitors reports nothing for them.
asio::awaitable<void> watch_displays(DisplayWatch watch);

// The desktop's monitors now; 0 when the system gives no count.
int count_desktop_monitors(shell::AppHandle app);

// The watcher over the desktop's real monitors.
asio::awaitable<void> display_watcher(shell::AppHandle app);

}  // namespace vovodive::displays
