/*
 * Builds a timestamped violation record, renders it as a debug line and as ordered JSON, and sends
 * it to the web views. emit_violation fixes the order: stamp, log, emit.
 */
#include "vovodive/violation.h"

#include "util/debug_form.h"
#include "util/log.h"

namespace vovodive {

std::uint64_t timestamp_ms(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // A negative duration would wrap to a huge value in the unsigned cast below, so a pre-1970 clock
  // reads 0. duration_cast truncates, which rounds down for the remaining non-negative values.
  if (since_epoch < std::chrono::system_clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::string debug_form(const ServerViolation& violation) {
  return "ServerViolation { kind: " + debug_quoted(violation.kind) +
         ", message: " + debug_quoted(violation.message) +
         ", timestamp_ms: " + std::to_string(violation.timestamp_ms) + " }";
}

shell::OrderedJson to_json(const ServerViolation& violation) {
  shell::OrderedJson json = shell::OrderedJson::object();
  json["kind"] = violation.kind;
  json["message"] = violation.message;
  json["timestamp_ms"] = violation.timestamp_ms;
  return json;
}

void emit_violation(shell::AppHandle app, std::string_view kind, std::string_view message) {
  const ServerViolation violation{std::string{kind}, std::string{message},
                                  timestamp_ms(std::chrono::system_clock::now())};
  // Logging comes before the emit, so the violation is recorded even when the emit that follows
  // fails.
  eprint_line("[lockdown] violation " + debug_form(violation));
  (void)shell::emit(app, "vovodive://violation", to_json(violation));
}

}  // namespace vovodive
