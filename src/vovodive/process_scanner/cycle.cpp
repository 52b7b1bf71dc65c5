/*
 * Holds the scanner loop's per-cycle decisions. Each scan result is stamped into the shared
 * telemetry cells and compared with the loop's memory of the last successful scan, so events fire
 * only on change. A failure marks the scanner failed and emits an error event, leaving the memory
 * untouched. A success updates the stamp and reports forbidden-process changes in every mode, but
 * capture-tool openings only while an exam runs. take_reemit_request clears the memory so the next
 * scan reports everything again, and report_loop_end logs how a loop ended.
 */
#include "vovodive/process_scanner/cycle.h"

#include <chrono>

#include "util/debug_form.h"
#include "util/log.h"
#include "vovodive/process_scanner/telemetry.h"
#include "vovodive/violation.h"

namespace vovodive {
namespace {

// Shared by scan failures and abnormal loop ends, so the page receives one event name for both.
constexpr std::string_view scanner_error_event = "vovodive://scanner-error";

// Leaves last_scan_at as it was; the heartbeat's scanner_ok still turns false through the failed
// status alone.
void record_failure() {
  scanner_status.store(ScannerStatus::failed, std::memory_order_relaxed);
  unreadable_process_count.store(0, std::memory_order_relaxed);
}

// Relaxed stores: the heartbeat reads each cell on its own and expects no consistency between
// them.
void record_success(std::uint32_t unreadable) {
  last_scan_at_ms.store(timestamp_ms(std::chrono::system_clock::now()), std::memory_order_relaxed);
  scanner_status.store(ScannerStatus::ok, std::memory_order_relaxed);
  unreadable_process_count.store(unreadable, std::memory_order_relaxed);
}

// Unknown is returned only for a value outside the three enumerators.
std::string_view outcome_kind_name(shell::runtime::Outcome::Kind kind) {
  switch (kind) {
    case shell::runtime::Outcome::Kind::finished: return "Finished";
    case shell::runtime::Outcome::Kind::panicked: return "Panicked";
    case shell::runtime::Outcome::Kind::cancelled: return "Cancelled";
  }
  return "Unknown";
}

// Produces text such as "Outcome { task: 3, kind: Panicked, message: ... }", with the message
// quoted by debug_quoted.
std::string outcome_debug_form(const shell::runtime::Outcome& outcome) {
  return "Outcome { task: " + std::to_string(outcome.task) + ", kind: " + std::string(outcome_kind_name(outcome.kind)) +
         ", message: " + debug_quoted(outcome.message) + " }";
}

// A new or different forbidden name logs and emits forbidden-process with the name. Its
// disappearance emits forbidden-cleared with a null payload, and the same name seen again emits
// nothing.
void report_forbidden_change(const LoopMemory& memory, const ScanSnapshot& scan, const ScannerOutputs& outputs) {
  const NameChange change = name_change(memory.forbidden, scan.forbidden);
  if (const auto* changed = std::get_if<NameChanged>(&change)) {
    eprint_line("[lockdown] processus interdit détecté: " + changed->name);
    outputs.emit("vovodive://forbidden-process", shell::OrderedJson{{"process", changed->name}});
  } else if (std::holds_alternative<NameCleared>(change)) {
    eprint_line("[lockdown] plus de processus interdit");
    outputs.emit("vovodive://forbidden-cleared", nullptr);
  }
}

}  // namespace

// Previous "zoom" and current empty give NameCleared, and both empty give NameUnchanged. Previous
// "zoom" and current "slack" give NameChanged "slack", while the same name twice gives
// NameUnchanged.
NameChange name_change(const std::optional<std::string>& previous, const std::optional<std::string>& current) {
  if (!current) return previous ? NameChange{NameCleared{}} : NameChange{NameUnchanged{}};
  if (previous == current) return NameUnchanged{};
  return NameChanged{*current};
}

void take_reemit_request(LoopMemory& memory) {
  // exchange reads and clears the request in one step, so several requests made before this cycle
  // reset the memory only once.
  if (scanner_reemit_request.exchange(false)) memory = LoopMemory{};
}

void report_scan(LoopMemory& memory, const std::expected<ScanSnapshot, std::string>& scan,
                 const ScannerOutputs& outputs) {
  if (!scan) {
    // The memory stays: the next successful scan is compared with the one before the failure.
    eprint_line("[scanner] échec du scan: " + scan.error());
    record_failure();
    outputs.emit(scanner_error_event, scan.error());
    return;
  }
  record_success(scan->unreadable);
  report_forbidden_change(memory, *scan, outputs);
  // Updated only after the report, so the comparison above is always against the previous
  // successful scan.
  memory.forbidden = scan->forbidden;
  // Asked after the forbidden events. Only a newly opened or changed capture tool raises a
  // violation; a tool that closes raises nothing.
  if (outputs.exam_running()) {
    const NameChange capture_change = name_change(memory.capture, scan->capture);
    if (const auto* opened = std::get_if<NameChanged>(&capture_change))
      outputs.violation("screen_capture_attempt", "outil de capture ouvert: " + opened->name);
  }
  // Remembered outside exams too: a tool already open at the entry is reported only through the
  // entry's re-report request.
  memory.capture = scan->capture;
}

void report_loop_end(const shell::runtime::Outcome& outcome, const ScannerOutputs& outputs) {
  // scanner_loop has no normal exit from its loop, so a finished outcome is logged but not
  // recorded as a scanner failure.
  if (outcome.kind == shell::runtime::Outcome::Kind::finished) {
    eprint_line("[scanner] boucle terminée de façon inattendue — respawn");
    return;
  }
  eprint_line("[scanner] boucle paniquée: " + outcome_debug_form(outcome) + " — respawn");
  // Marks the scanner failed until the next loop's first successful scan calls record_success.
  record_failure();
  outputs.emit(scanner_error_event, "panic: " + shell::runtime::describe(outcome));
}

}  // namespace vovodive
