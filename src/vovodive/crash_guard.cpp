#include "vovodive/crash_guard.h"

#include <utility>

#include "sys/user_files.h"
#include "util/log.h"
#include "util/threads.h"
#include "vovodive/exam_mode.h"
#include "vovodive/kiosk/taskbar.h"

namespace vovodive {
namespace {

void recover_marker(const std::filesystem::path& path) {
  if (auto link = sys::is_symbolic_link(path); link && *link) {
    eprint_line("[crash_guard] marqueur refusé: lien symbolique");
    (void)sys::remove_file(path);
    return;
  }
  const auto marker = read_marker(path);
  if (!marker) return;

  if (recorded_instance_alive(*marker)) {
    eprint_line("[crash_guard] une autre instance est en examen — marqueur laissé en place");
    return;
  }
  eprint_line("[crash_guard] examen précédent interrompu — restauration de l'état système");
  show_taskbar();
  const auto audio = marker_value(marker->text, "audio_initial=");
  // A sound known to have been on stays owed until it is back (the sound server may not run yet,
  // as at login). "unknown" is not kept, so that a machine without any sound server does not
  // recover at every start.
  if (audio != "muted" && !set_system_mute(false) && audio == "unmuted") {
    eprint_line(MARKER_KEPT_FOR_SOUND);
    return;
  }
  (void)sys::remove_file(path);
}

}  // namespace

void recover_interrupted_exam() {
  for (const auto& path : exam_marker_paths_to_recover()) recover_marker(path);
}

void exam_panic_hook(const fatal::Hook& previous, const fatal::Report& report) {
  // Only the thread that runs the window may give the desktop back; the kiosk, the marker and
  // the mode stay as they are, for the next start's recovery.
  if (threads::current_name() == "main" && exam_mode.load() == ExamMode::exam) {
    show_taskbar();
    stop_mute_net();
  }
  if (previous) previous(report);
}

void install_exam_panic_hook() {
  fatal::set_hook([previous = fatal::take_hook()](const fatal::Report& report) { exam_panic_hook(previous, report); });
}

}  // namespace vovodive
