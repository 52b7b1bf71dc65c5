/*
 * Enters and leaves the exam. Entry checks the update flag, the session id and the mode, turns
 * post_exam back into setup, then takes the window, writes the marker, engages the kiosk, injects
 * the keyboard script and starts the hook before switching setup to exam; the mute net, heartbeat
 * and environment re-check follow, and their failures are only logged. Leaving switches exam to
 * post_exam first, then releases kiosk, sound, heartbeat and marker. In test builds each finished
 * entry step is reported to entry_step_hook.
 */
#include "vovodive/exam_session.h"

#include <cstdint>
#include <string_view>

#include "app_context/main_window.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/threads.h"
#include "vovodive/audio_mute.h"
#include "vovodive/crash_guard.h"
#include "vovodive/entry_steps.h"
#include "vovodive/exam_mode.h"
#include "vovodive/keyboard_hook.h"
#include "vovodive/kiosk/kiosk.h"
#include "vovodive/kiosk/taskbar.h"
#include "vovodive/native_heartbeat/beat.h"
#include "vovodive/native_heartbeat/config.h"
#include "vovodive/native_heartbeat/loop.h"
#include "vovodive/process_scanner/telemetry.h"
#include "vovodive/process_scanner/unicode_text.h"
#include "vovodive/updater/update_check.h"
#include "vovodive/vm_detect/exam_watch.h"

namespace vovodive {

#ifdef VOVODIVE_TEST_BUILD
std::function<void(std::string_view step)> entry_step_hook;
#endif

namespace {

// Nothing in the product.
void entry_step_done([[maybe_unused]] std::string_view step) {
#ifdef VOVODIVE_TEST_BUILD
  if (entry_step_hook) entry_step_hook(step);
#endif
}

std::string unexpected_mode_text(ExamMode found) {
  // Cast through the byte so the mode prints as a number: a value of 7 gives "unexpected_mode:7".
  return "unexpected_mode:" + std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(found)));
}

}  // namespace

bool session_id_is_blank(std::string_view session_id) { return trim_white_space(session_id).empty(); }

// No lock covers the steps: the plain reads only choose the answer, the switch decides, and
// nothing done before a failing step is undone.
std::expected<void, std::string> enter_exam_mode(shell::AppHandle app, const EnterExamRequest& request) {
  if (update_required_flag.load()) return std::unexpected(std::string{"update_required"});
  if (session_id_is_blank(request.session_id)) return std::unexpected(std::string{"session_id_required"});
  if (exam_mode.load() == ExamMode::exam) return std::unexpected(std::string{"already_in_exam"});

  (void)switch_exam_mode(ExamMode::post_exam, ExamMode::setup);
  disarm_other_session(request.session_id);
  audio_initial_state.store(AudioInitialState::not_captured);

  const auto window = shell::get_window(app, MAIN_WINDOW);
  if (!window) return std::unexpected(std::string{"no_main_window"});
  entry_step_done("window");
  // The marker, written here, already holds what the next start needs to give the desktop back.
  auto engaged = change_desktop_under_marker([&] {
    entry_step_done("marker");
    return kiosk_engage(*window);
  });
  // The marker written for this entry is withdrawn inside change_desktop_under_marker unless it
  // owes a sound.
  if (!engaged) return std::unexpected(std::move(engaged.error()));
  entry_step_done("kiosk");
  (void)shell::eval(*window, std::string{resources::keyboard_guard_script});
  entry_step_done("keyboard_script");
  // 1 when the hook swallows keys in time, 2 otherwise; neither stops the entry.
  keyboard_hook_state.store(start_keyboard_hook(app) ? 1 : 2);
  entry_step_done("keyboard_hook");

  // An entry that lost the race to another gets "already_in_exam", and the marker stays, since
  // withdraw_exam_marker keeps it while the mode is exam.
  if (const ExamMode found = switch_exam_mode(ExamMode::setup, ExamMode::exam); found != ExamMode::setup) {
    withdraw_exam_marker();
    return std::unexpected(found == ExamMode::exam ? std::string{"already_in_exam"} : unexpected_mode_text(found));
  }
  entry_step_done("mode_switch");

  if (auto muted = start_mute_net(); !muted) eprint_line("[lockdown] filet audio indisponible: " + muted.error());
  entry_step_done("mute_net");
  // Without a token no heartbeat is armed.
  if (request.session_token) {
    if (auto armed = arm_native_heartbeat(request.session_id, *request.session_token); !armed)
      eprint_line("[lockdown] battement natif non armé: " + armed.error());
  }
  entry_step_done("heartbeat");
  start_environment_reemit(app);
  entry_step_done("reemit");
  eprint_line("[lockdown] mode EXAM activé pour session " + request.session_id);
  return {};
}

// The id is not compared with the session that entered, and no last heartbeat is sent.
std::expected<void, std::string> exit_exam_mode(shell::AppHandle app, const ExitExamRequest& request) {
  if (session_id_is_blank(request.session_id)) return std::unexpected(std::string{"session_id_required"});
  const ExamMode mode = exam_mode.load();
  // An exit after the exam already ended succeeds without doing anything again.
  if (mode == ExamMode::post_exam) return {};
  if (mode != ExamMode::exam) return std::unexpected(std::string{"not_in_exam"});
  const auto window = shell::get_window(app, MAIN_WINDOW);
  if (!window) return std::unexpected(std::string{"no_main_window"});
  // Switching first means a concurrent exit or quit finds no exam left to release.
  if (auto switched = switch_to_post_exam(); !switched) return switched;
  kiosk_release(*window);
  const bool sound_restored = stop_mute_net();
  disarm_heartbeat();
  release_exam_marker(sound_restored);
  eprint_line("[lockdown] mode POST_EXAM activé pour session " + request.session_id);
  return {};
}

void release_on_quit(shell::AppHandle app) {
  // The last beat goes before the mode leaves exam.
  exit_beat();
  (void)switch_to_post_exam();
  if (const auto window = shell::get_window(app, MAIN_WINDOW)) {
    kiosk_release(*window);
  } else {
    // Without the window only the taskbar can be given back.
    show_taskbar();
  }
  const bool sound_restored = stop_mute_net();
  disarm_heartbeat();
  release_exam_marker(sound_restored);
}

std::expected<void, std::string> switch_to_post_exam() {
  switch (const ExamMode found = switch_exam_mode(ExamMode::exam, ExamMode::post_exam)) {
    case ExamMode::exam: return {};
    case ExamMode::setup: return std::unexpected(std::string{"not_in_exam"});
    case ExamMode::post_exam: return std::unexpected(std::string{"already_post_exam"});
    default: return std::unexpected(unexpected_mode_text(found));
  }
}

void start_environment_reemit(shell::AppHandle app) {
  scanner_reemit_request.store(true);
  // The re-emit request stays set even when the thread cannot start.
  auto started = threads::spawn_detached("reemit-environment", 0, [app] { vm_detect::exam_watch_thread(app); });
  if (!started) eprint_line("[lockdown] réémission de l'environnement impossible: " + started.error());
}

}  // namespace vovodive
