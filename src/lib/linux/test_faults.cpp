/*
 * Test builds only: two signals registered on the GLib main context raise a fatal error, one on
 * the main thread and one on a new detached thread. An entry step named in the environment makes
 * the entry step hook kill the process once that step is done.
 */
#ifdef VOVODIVE_TEST_BUILD
#include "lib/test_faults.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "util/fatal.h"
#include "util/log.h"
#include "util/threads.h"
#include "vovodive/entry_steps.h"

namespace vovodive {

void install_test_fault_triggers() {
  // GLib turns the signals into sources of the default main context, which the event loop runs.
  g_unix_signal_add(SIGWINCH, [](gpointer) -> gboolean { fatal::raise("test fault on the main thread"); }, nullptr);
  g_unix_signal_add(SIGUSR2, [](gpointer) -> gboolean {
    auto started = threads::spawn_detached("test-fatal", 0, [] { fatal::raise("test fault on another thread"); });
    if (!started) eprint_line("[test] no thread for the fault: " + started.error());
    // Keeps the SIGUSR2 source installed, so each later signal starts another fault thread.
    return G_SOURCE_CONTINUE;
  }, nullptr);
  if (const char* step = std::getenv("VOVODIVE_TEST_KILL_AFTER_ENTRY_STEP"); step && *step) {
    entry_step_hook = [after = std::string{step}](std::string_view done) {
      // SIGKILL cannot be caught, so no exit path of the program runs after the named step.
      if (done == after) ::kill(::getpid(), SIGKILL);
    };
  }
}

}  // namespace vovodive
#endif
