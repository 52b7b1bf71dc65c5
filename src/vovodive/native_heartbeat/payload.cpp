/*
 * Turns the process-wide monitor cells into the health fields of a heartbeat and serialises the
 * whole record as ordered JSON. read_heartbeat_telemetry loads each cell on its own, together with
 * the wall clock. derive_telemetry then applies the rules: the scanner is healthy only if it has
 * scanned, last reported ok, and scanned recently enough. heartbeat_payload adds the session, the
 * current mode and the binary hash, and heartbeat_payload_json writes every member, with absent
 * optionals as null.
 */
#include "vovodive/native_heartbeat/payload.h"

#include <chrono>
#include <utility>

#include "util/version.h"
#include "vovodive/displays/display_count.h"

namespace vovodive {
namespace {

// hook_ok is true only when the keyboard_hook cell equals this value; every other value gives
// false.
constexpr std::uint8_t HOOK_RUNS = 1;

// Empty for a clock before the Unix epoch, so a negative count is never cast to an unsigned value.
std::optional<std::uint64_t> wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

bool scan_is_fresh(std::uint64_t last_scan_at_ms, std::optional<std::uint64_t> now_ms) {
  // Checking the stamp against now first keeps the subtraction below from wrapping.
  if (!now_ms || last_scan_at_ms >= *now_ms) return true;
  // Age at most 30000 ms: with now 100000, a stamp of 70000 (age 30000) is fresh, while 69999 is
  // stale.
  return *now_ms - last_scan_at_ms <= SCAN_FRESHNESS_MS;
}

template <typename T>
shell::OrderedJson or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

HeartbeatTelemetry derive_telemetry(const TelemetryCells& cells, std::optional<std::uint64_t> now_ms) {
  // A zero stamp means no successful scan yet. That forces scanner_ok false and leaves
  // last_scan_at null.
  const bool scanned = cells.last_scan_at_ms != 0;
  HeartbeatTelemetry telemetry;
  telemetry.scanner_ok =
      scanned && cells.scanner == ScannerStatus::ok && scan_is_fresh(cells.last_scan_at_ms, now_ms);
  if (scanned) telemetry.last_scan_at = cells.last_scan_at_ms;
  telemetry.unreadable_processes = cells.unreadable_processes;
  telemetry.hook_ok = cells.keyboard_hook == HOOK_RUNS;
  // Counts come from the system as an int, so they always fit.
  if (cells.displays) telemetry.displays = static_cast<std::uint32_t>(*cells.displays);
  return telemetry;
}

HeartbeatTelemetry read_heartbeat_telemetry() {
  TelemetryCells cells;
  cells.last_scan_at_ms = last_scan_at_ms.load();
  cells.displays = displays::known_display_count();
  cells.scanner = scanner_status.load();
  // The clock is read after the stamp is loaded, so a stamp written by the same clock is normally
  // not later than now.
  const auto now_ms = wall_clock_ms();
  cells.unreadable_processes = unreadable_process_count.load();
  cells.keyboard_hook = keyboard_hook_state.load();
  return derive_telemetry(cells, now_ms);
}

HeartbeatPayload heartbeat_payload(std::string session_id, const HeartbeatTelemetry& telemetry,
                                   std::optional<std::string> binary_hash, bool exiting) {
  return HeartbeatPayload{std::move(session_id), exam_mode.load(), std::move(binary_hash), telemetry,
                          exiting};
}

// The member order of the output is the order of these assignments. Version and platform come from
// build constants, not from the payload.
shell::OrderedJson heartbeat_payload_json(const HeartbeatPayload& payload) {
  const HeartbeatTelemetry& t = payload.telemetry;
  shell::OrderedJson json = shell::OrderedJson::object();
  json["sessionId"] = payload.session_id;
  json["mode"] = std::string{exam_mode_name(payload.mode)};
  json["binaryHash"] = or_null(payload.binary_hash);
  json["version"] = std::string{CURRENT_VERSION};
  json["platform"] = std::string{PLATFORM};
  json["scannerOk"] = t.scanner_ok;
  json["lastScanAt"] = or_null(t.last_scan_at);
  json["unreadableProcesses"] = t.unreadable_processes;
  json["hookOk"] = t.hook_ok;
  json["displays"] = or_null(t.displays);
  json["exiting"] = payload.exiting;
  return json;
}

}  // namespace vovodive
