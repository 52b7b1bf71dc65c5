#include "vovodive/crash_guard.h"

#include <utility>

#include "sys/processes.h"
#include "sys/user_files.h"
#include "util/log.h"
#include "util/threads.h"
#include "vovodive/exam_mode.h"
#include "vovodive/kiosk/taskbar.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive {
namespace {

// No system call for an id that cannot be another running instance.
bool recorded_instance_alive(std::optional<std::uint32_t> pid) {
  if (!pid || *pid == 0 || *pid == sys::current_process_id()) return false;
  return sys::process_alive(*pid);
}

}  // namespace

void recover_interrupted_exam() {
  const auto path = exam_marker_path();
  if (!path) return;
  if (auto link = sys::is_symbolic_link(*path); link && *link) {
    eprint_line("[crash_guard] marqueur refusé: lien symbolique");
    (void)sys::remove_file(*path);
    return;
  }
  const auto text = sys::read_own_file(*path);
  if (!text || !valid_utf8(*text)) return;

  const auto pid = marker_value(*text, "pid=");
  const auto audio = marker_value(*text, "audio_initial=");
  if (recorded_instance_alive(pid ? marker_pid(*pid) : std::nullopt)) {
    eprint_line("[crash_guard] une autre instance est en examen — marqueur laissé en place");
    return;
  }
  eprint_line("[crash_guard] examen précédent interrompu — restauration de l'état système");
  show_taskbar();
  if (audio != "muted") set_system_mute(false);
  (void)sys::remove_file(*path);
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
