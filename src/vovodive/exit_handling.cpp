#include "vovodive/exit_handling.h"

#include <string>
#include <string_view>
#include <variant>

#include "util/log.h"
#include "vovodive/audio_mute.h"
#include "vovodive/crash_guard.h"
#include "vovodive/exam_mode.h"
#include "vovodive/exam_session.h"
#include "vovodive/kiosk/taskbar.h"
#include "vovodive/native_heartbeat/beat.h"
#include "vovodive/native_heartbeat/config.h"

namespace vovodive {
namespace {

// The shell's own name for the last event of its run loop.
constexpr std::string_view FINAL_RUN_EVENT = "Exit";

// The loop is ending whatever we do: the desktop comes back, the window is left as it is and
// the mode stays exam until the process is gone. There is no time left for a last beat.
void release_on_final_exit() {
  eprint_line("[lockdown] " + std::string{FINAL_RUN_EVENT} + " en mode EXAM — relâche options OS");
  show_taskbar();
  const bool sound_restored = stop_mute_net();
  disarm_heartbeat();
  release_exam_marker(sound_restored);
}

// The window closes right after this; its kiosk settings go with it.
void release_on_close() {
  eprint_line("[lockdown] Alt+F4 en mode EXAM — relâche le verrou OS et autorise la sortie");
  exit_beat();
  (void)switch_to_post_exam();
  show_taskbar();
  const bool sound_restored = stop_mute_net();
  disarm_heartbeat();
  release_exam_marker(sound_restored);
}

// Something took the window out of full screen: put it back in front of everything. Each
// request is made whatever became of the one before.
void reassert_kiosk(const shell::Window& window) {
  const auto fullscreen = shell::is_fullscreen(window);
  if (!fullscreen || *fullscreen) return;
  (void)shell::set_fullscreen(window, true);
  (void)shell::set_always_on_top(window, true);
  (void)shell::set_focus(window);
}

}  // namespace

void handle_run_event(shell::AppHandle app, const shell::RunEvent& event) {
  if (exam_mode.load() != ExamMode::exam) return;
  if (std::holds_alternative<shell::ExitRequested>(event)) {
    eprint_line("[lockdown] Cmd+Q en mode EXAM — relâche kiosk et autorise la sortie");
    release_on_quit(app);
  } else if (std::holds_alternative<shell::Exit>(event)) {
    release_on_final_exit();
  }
}

void handle_window_event(const shell::Window& window, const shell::WindowEvent& event) {
  if (exam_mode.load() != ExamMode::exam) return;
  if (std::holds_alternative<shell::CloseRequested>(event)) {
    release_on_close();
  } else if (std::holds_alternative<shell::Resized>(event)) {
    reassert_kiosk(window);
  } else if (const auto* focused = std::get_if<shell::Focused>(&event); focused && focused->focused) {
    reassert_kiosk(window);
  }
}

}  // namespace vovodive
