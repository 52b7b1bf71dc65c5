/*
 * Routes each page call by its command name to one handler from a fixed table. A handler reads its
 * arguments through the command_args readers, runs the operation and turns the outcome into an
 * Answer, which is either a JSON value to resolve with or an error text to reject with. Operations
 * that return nothing answer null. The window commands look up the calling application's window
 * "main" and fail with "no_main_window" when there is none.
 */
#include "lib/dispatch.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/command_args.h"
#include "vovodive/capture.h"
#include "vovodive/exam_session.h"
#include "vovodive/native_heartbeat/loop.h"
#include "vovodive/process_scanner/scan.h"
#include "vovodive/token/binary_hash.h"
#include "vovodive/token/device_id.h"

namespace vovodive {
namespace {

using Answer = std::expected<shell::OrderedJson, std::string>;

// Turns a successful void result into the answer null; an error text passes on unchanged.
Answer null_answer(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nullptr;
}

// The application is always the one owning the calling web view, never one named by the page.
shell::AppHandle calling_app(const shell::InvokeCall& call) { return call.webview().window.app; }

Answer run_focus_window(const shell::InvokeCall& call) {
  return null_answer(focus_window(calling_app(call)));
}

// An argument error rejects the call before any window is looked up.
Answer run_set_capture_allowed(const shell::InvokeCall& call) {
  const auto app = calling_app(call);
  const auto allowed = read_allowed(call);
  if (!allowed) return std::unexpected(allowed.error());
  return null_answer(set_capture_allowed(app, *allowed));
}

// The device identifier is dropped when the hash fails: no partial record goes out.
Answer run_attestation_context(const shell::InvokeCall&) {
  // The identifier is read first, whatever then becomes of the hash.
  std::string device_id = machine_device_id();
  auto hash = get_binary_hash();
  if (!hash) return std::unexpected(hash.error());
  return shell::OrderedJson{{"device_id", std::move(device_id)}, {"binary_hash", std::move(*hash)}};
}

Answer run_list_forbidden_apps(const shell::InvokeCall&) {
  const auto apps = list_forbidden_apps();
  if (!apps) return std::unexpected(apps.error());
  return serialize_forbidden_apps(*apps);
}

Answer run_close_forbidden_apps(const shell::InvokeCall&) {
  const auto result = close_forbidden_apps();
  if (!result) return std::unexpected(result.error());
  return serialize_close_forbidden_apps_result(*result);
}

// The calling application plays no part here; the request's session id and token are moved into
// arm_native_heartbeat.
Answer run_arm_native_heartbeat(const shell::InvokeCall& call) {
  auto request = read_arm_heartbeat_request(call);
  if (!request) return std::unexpected(request.error());
  return null_answer(arm_native_heartbeat(std::move(request->session_id), std::move(request->session_token)));
}

Answer run_enter_exam_mode(const shell::InvokeCall& call) {
  const auto request = read_enter_exam_request(call);
  if (!request) return std::unexpected(request.error());
  return null_answer(enter_exam_mode(calling_app(call), *request));
}

Answer run_exit_exam_mode(const shell::InvokeCall& call) {
  const auto request = read_exit_exam_request(call);
  if (!request) return std::unexpected(request.error());
  return null_answer(exit_exam_mode(calling_app(call), *request));
}

struct Command {
  std::string_view name;
  Answer (*run)(const shell::InvokeCall&);
};

// Every command the page can reach, by its exact name.
constexpr Command commands[] = {
    {"arm_native_heartbeat", run_arm_native_heartbeat},
    {"attestation_context", run_attestation_context},
    {"close_forbidden_apps", run_close_forbidden_apps},
    {"enter_exam_mode", run_enter_exam_mode},
    {"exit_exam_mode", run_exit_exam_mode},
    {"focus_window", run_focus_window},
    {"list_forbidden_apps", run_list_forbidden_apps},
    {"set_capture_allowed", run_set_capture_allowed},
};

std::optional<shell::Window> main_window(shell::AppHandle app) {
  return shell::get_window(app, "main");
}

constexpr std::string_view no_main_window = "no_main_window";

}  // namespace

bool dispatch_command(shell::InvokeCall& call) {
  const std::string_view name = call.command();
  // A linear search on the exact bytes of the name, so a name that differs only in case finds
  // nothing.
  const auto* command = std::ranges::find(commands, name, &Command::name);
  if (command == std::end(commands)) return false;
  // A known command answers exactly once: it resolves with the handler's JSON or rejects with the
  // handler's error text.
  auto answer = command->run(call);
  if (answer) {
    call.resolve(*answer);
  } else {
    call.reject(answer.error());
  }
  return true;
}

// Any error from set_focus passes through unchanged.
std::expected<void, std::string> focus_window(shell::AppHandle app) {
  const auto window = main_window(app);
  if (!window) return std::unexpected(std::string(no_main_window));
  return shell::set_focus(*window);
}

// The flag is inverted on the way down: allowed true passes false as excluded, so captures see the
// window again.
std::expected<void, std::string> set_capture_allowed(shell::AppHandle app, bool allowed) {
  const auto window = main_window(app);
  if (!window) return std::unexpected(std::string(no_main_window));
  return set_capture_excluded(*window, !allowed);
}

}  // namespace vovodive
