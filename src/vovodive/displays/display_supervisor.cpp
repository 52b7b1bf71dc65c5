/*
 * Restarts the display watcher forever. Each run is spawned as its own task and its join outcome
 * is logged, either as an unexpected finish or as a failure. The shared monitor count is then
 * reset to unknown so that no stale count is reported, and a pause comes before the next spawn.
 */
#include "vovodive/displays/display_supervisor.h"

#include <utility>

#include "util/debug_form.h"
#include "util/log.h"
#include "vovodive/displays/display_count.h"
#include "vovodive/displays/display_watcher.h"

namespace vovodive::displays {

std::string failed_join_debug_form(const shell::runtime::Outcome& outcome) {
  return "FailedJoin { outcome: " + debug_quoted(shell::runtime::describe(outcome)) + " }";
}

asio::awaitable<void> supervise_displays(std::function<asio::awaitable<void>()> start_run,
                                         std::chrono::milliseconds pause) {
  for (;;) {
    // Calls start_run on each round, so every run is a new coroutine.
    const shell::runtime::JoinHandle run = shell::runtime::spawn(start_run());
    const shell::runtime::Outcome outcome = co_await run.join();
    if (outcome.kind == shell::runtime::Outcome::Kind::finished)
      eprint_line("[displays] boucle terminée de façon inattendue — respawn");
    else
      eprint_line("[displays] boucle paniquée: " + failed_join_debug_form(outcome) + " — respawn");
    // The watcher is no longer counting, so the last count is dropped until a new run records one.
    DisplayCount.store(display_count_unknown);
    co_await shell::runtime::sleep(pause);
  }
}

asio::awaitable<void> display_supervisor(shell::AppHandle app) {
  // The lambda captures app by value, so every restart builds a watcher over the same app.
  return supervise_displays([app] { return display_watcher(app); }, std::chrono::seconds{2});
}

}  // namespace vovodive::displays
