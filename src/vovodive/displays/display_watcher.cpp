/*
 * Polls the monitor count on a fixed period, stores each count in the shared cell, and reports a
 * violation when a machine last seen with one monitor shows two or more. The state moves only on
 * positive counts, so a failed count keeps the previous state. A report fires on the step from
 * single to multi, not on every poll while multi lasts.
 */
#include "vovodive/displays/display_watcher.h"

#include <string>
#include <utility>

#include "shell/runtime.h"
#include "util/log.h"
#include "vovodive/displays/display_count.h"
#include "vovodive/violation.h"

#ifdef _WIN32
#include "sys/monitors.h"
#endif

namespace vovodive::displays {
namespace {

void report_second_display(shell::AppHandle app, int monitors) {
  const std::string count = std::to_string(monitors);
  eprint_line("[lockdown] second écran branché: " + count + " écrans");
  emit_violation(app, "second_display_connected", count + " écrans détectés");
}

}  // namespace

WatcherState next_watcher_state(WatcherState state, int monitors) {
  // A failed count of 0 or less leaves the state as it was, so single, then 0, then 2 still
  // reports.
  if (monitors <= 0) return state;
  return monitors == 1 ? WatcherState::single : WatcherState::multi;
}

bool is_second_display_connected(WatcherState state, int monitors) {
  return state == WatcherState::single && monitors >= 2;
}

asio::awaitable<void> watch_displays(DisplayWatch watch) {
  int monitors = watch.count_monitors();
  record_display_count(monitors);
  WatcherState state = next_watcher_state(WatcherState::unknown, monitors);
  for (;;) {
    co_await shell::runtime::sleep(watch.period);
    monitors = watch.count_monitors();
    record_display_count(monitors);
    // The check runs before the state is updated. Single followed by 2 reports and becomes multi,
    // and a further 2 reports nothing.
    if (is_second_display_connected(state, monitors)) report_second_display(watch.app, monitors);
    state = next_watcher_state(state, monitors);
  }
}

int count_desktop_monitors([[maybe_unused]] shell::AppHandle app) {
#ifdef _WIN32
  return sys::monitor_count();
#else
  // The display connection belongs to the event loop; the shell asks it there.
  return shell::monitor_count(app).value_or(0);
#endif
}

asio::awaitable<void> display_watcher(shell::AppHandle app) {
  // The period keeps its default of 5000 ms.
  return watch_displays({[app] { return count_desktop_monitors(app); }, app});
}

}  // namespace vovodive::displays
