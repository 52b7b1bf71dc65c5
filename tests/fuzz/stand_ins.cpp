// Stand-ins for what lies below the code under test: the web-view shell's windows, the system's
// processes and folders, and the program's own files and embedded scripts. A fuzzed command must not focus a window, end a
// process or start the heartbeat; it reaches these instead, which answer as a machine with a
// few processes (two of them forbidden) and no window would.
#include "lib/downloads.h"
#include "shell/shell.h"
#include "sys/folders.h"
#include "sys/processes.h"
#include "util/resources.h"
#include "vovodive/exam_session.h"
#include "vovodive/native_heartbeat/config.h"
#include "vovodive/native_heartbeat/loop.h"
#include "vovodive/process_scanner/signers.h"
#include "vovodive/token/binary_hash.h"
#include "vovodive/token/device_id.h"

namespace shell {

std::optional<Window> get_window(AppHandle, std::string_view) { return std::nullopt; }
Result set_focus(const Window&) { return std::unexpected(std::string{"no window"}); }
Result eval(const Window&, std::string) { return std::unexpected(std::string{"no window"}); }
std::expected<NativeHandle, std::string> native_handle(const Window&) {
  return std::unexpected(std::string{"no window"});
}

}  // namespace shell

namespace vovodive {

namespace sys {

std::expected<ProcessSnapshot, std::string> enumerate_processes() {
  return ProcessSnapshot{{{"/usr/bin/bash", 100}, {"/opt/zoom/zoom", 200}, {"/usr/lib/discord/Discord", 300}}, 1};
}

std::expected<void, std::string> terminate_process(std::uint32_t) { return {}; }

std::expected<std::filesystem::path, std::string> downloads_folder() {
  return std::filesystem::path{"/home/candidate/Downloads"};
}

}  // namespace sys

namespace resources {

const std::string_view download_toast_script = "";

}  // namespace resources

std::vector<std::optional<std::string>> signer_labels(std::span<const ExaminedProcess> processes) {
  return std::vector<std::optional<std::string>>(processes.size());
}

// The exam session as it answers on a machine without the window "main".
std::expected<void, std::string> enter_exam_mode(shell::AppHandle, const EnterExamRequest&) {
  return std::unexpected(std::string{"no_main_window"});
}
std::expected<void, std::string> exit_exam_mode(shell::AppHandle, const ExitExamRequest&) {
  return std::unexpected(std::string{"not_in_exam"});
}

std::string machine_device_id() { return "00000000-0000-4000-8000-000000000000"; }

std::expected<std::string, std::string> get_binary_hash() { return std::string(64, '0'); }

HeartbeatLoopHooks real_heartbeat_hooks() { return {}; }

// Arms like the program, without the loop that would send the beats.
std::expected<void, std::string> arm_native_heartbeat(std::string session_id, std::string session_token,
                                                      HeartbeatLoopHooks) {
  auto config = checked_heartbeat_config(std::move(session_id), std::move(session_token));
  if (!config) return std::unexpected(std::move(config.error()));
  store_heartbeat_config(std::move(*config));
  return {};
}

}  // namespace vovodive
