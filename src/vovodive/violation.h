#pragma once
// The one road by which a rule violation reaches the exam page: stamped, logged, then emitted.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vovodive {

struct ServerViolation {
  std::string kind;     // a fixed snake_case word chosen by the caller
  std::string message;  // French detail for the candidate
  // Milliseconds since the Unix epoch. The wall clock itself counts in 64 bits, so no reading
  // can overflow this.
  std::uint64_t timestamp_ms = 0;
};

// Whole milliseconds since the Unix epoch, rounded down; 0 for a clock set before 1970.
std::uint64_t timestamp_ms(std::chrono::system_clock::time_point now);

// ServerViolation { kind: "K", message: "M", timestamp_ms: T }
std::string debug_form(const ServerViolation& violation);

// {"kind":...,"message":...,"timestamp_ms":...}, in this key order.
shell::OrderedJson to_json(const ServerViolation& violation);

// Logs the violation, then sends "vovodive://violation" to every web view. A failed emit is
// dropped: the log line is then the violation's only trace.
void emit_violation(shell::AppHandle app, std::string_view kind, std::string_view message);

}  // namespace vovodive
