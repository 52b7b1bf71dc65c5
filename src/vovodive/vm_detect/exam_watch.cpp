/*
 * Runs one delayed environment check per exam entry. watch_environment takes its wait, detection,
 * monitor count and emit as functions, so tests can drive it without a real system.
 * exam_watch_thread binds them to a 3-second sleep, the real detector, the desktop monitor counter
 * and the shell's emit.
 */
#include "vovodive/vm_detect/exam_watch.h"

#include <chrono>
#include <thread>

#include "util/log.h"
#include "vovodive/displays/display_count.h"
#include "vovodive/displays/display_watcher.h"
#include "vovodive/exam_mode.h"
#include "vovodive/vm_detect/vm_signals.h"

namespace vovodive::vm_detect {

void watch_environment(const EnvironmentWatch& watch) {
  watch.wait();
  // An exam left during the wait gets nothing; one left after this look does not stop the rest.
  if (exam_mode.load() != ExamMode::exam) return;
  const VmReport report = watch.detect();
  if (report.is_vm) {
    eprint_line("[lockdown] VM détectée: " + signals_debug_form(report.signals) +
                " (fort: " + (report.strong ? "true" : "false") + ")");
    // Only a positive verdict is sent; a machine with no decisive signal emits nothing.
    watch.emit("vovodive://vm-detected", to_json(report));
  }
  // The count is recorded whatever it is, including 0 or less when the system gives none. Only 2
  // or more is reported, so the cast to uint32_t never sees a negative value.
  const int monitors = watch.count_monitors();
  displays::record_display_count(monitors);
  if (monitors >= 2)
    watch.emit("vovodive://multi-screen-detected", to_json(MultiScreenReport{static_cast<std::uint32_t>(monitors)}));
}

void exam_watch_thread(shell::AppHandle app) {
  watch_environment({
      .wait = [] { std::this_thread::sleep_for(std::chrono::seconds{3}); },
      .detect = [] { return detect_virtual_machine(); },
      .count_monitors = [app] { return displays::count_desktop_monitors(app); },
      .emit = [app](std::string_view event,
                    const shell::OrderedJson& payload) { (void)shell::emit(app, event, payload); },
  });
}

}  // namespace vovodive::vm_detect
