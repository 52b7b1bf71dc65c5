#pragma once
// The status record each beat posts: which session, which mode, who is running and whether the
// monitors are alive.
#include <cstdint>
#include <optional>
#include <string>

#include "shell/shell.h"
#include "vovodive/exam_mode.h"
#include "vovodive/process_scanner/telemetry.h"

namespace vovodive {

// The cells the record reads, one by one; nothing makes them consistent with each other.
struct TelemetryCells {
  ScannerStatus scanner = ScannerStatus::none_yet;
  std::uint64_t last_scan_at_ms = 0;  // 0 = no successful scan yet
  std::uint32_t unreadable_processes = 0;
  std::uint8_t keyboard_hook = 0;
  std::optional<std::uint64_t> displays;
};

// The monitors' health as the server reads it.
struct HeartbeatTelemetry {
  bool scanner_ok = false;
  std::optional<std::uint64_t> last_scan_at;
  std::uint32_t unreadable_processes = 0;
  bool hook_ok = false;
  std::optional<std::uint32_t> displays;
  bool operator==(const HeartbeatTelemetry&) const = default;
};

struct HeartbeatPayload {
  std::string session_id;
  ExamMode mode = ExamMode::setup;
  std::optional<std::string> binary_hash;
  HeartbeatTelemetry telemetry;
  bool exiting = false;
};

// A scan older than this no longer proves the scanner alive.
inline constexpr std::uint64_t SCAN_FRESHNESS_MS = 30000;

// now_ms is empty when the wall clock lies before the Unix epoch: a scan then counts as fresh,
// as does one stamped in the future.
HeartbeatTelemetry derive_telemetry(const TelemetryCells& cells, std::optional<std::uint64_t> now_ms);

// The process-wide cells and the wall clock, as they are now.
HeartbeatTelemetry read_heartbeat_telemetry();

// The record for a beat; the mode is read at this moment.
HeartbeatPayload heartbeat_payload(std::string session_id, const HeartbeatTelemetry& telemetry,
                                   std::optional<std::string> binary_hash, bool exiting);

// The wire form: eleven members in a fixed order, camelCase keys.
shell::OrderedJson heartbeat_payload_json(const HeartbeatPayload& payload);

}  // namespace vovodive
