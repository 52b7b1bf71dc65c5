#pragma once
// The scanner loop's decisions: what one cycle reports after its scan, and what the supervisor
// reports when a loop ends. Kept apart from the loop's timing so that they are tested alone.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/runtime.h"
#include "shell/shell.h"
#include "vovodive/process_scanner/scan.h"

namespace vovodive {

struct NameUnchanged {};
struct NameCleared {};
struct NameChanged {
  std::string name;
};
using NameChange = std::variant<NameUnchanged, NameCleared, NameChanged>;

NameChange name_change(const std::optional<std::string>& previous, const std::optional<std::string>& current);

// What one loop remembers of its last reports; a new loop starts with nothing.
struct LoopMemory {
  std::optional<std::string> forbidden;
  std::optional<std::string> capture;
};

// Where a cycle's reports go.
struct ScannerOutputs {
  std::function<void(std::string_view event, const shell::OrderedJson& payload)> emit;
  std::function<void(std::string_view kind, std::string_view message)> violation;
  std::function<bool()> exam_running;  // asked once per successful cycle, after the events
};

// Forgets the last reports when the exam entry asked for it.
void take_reemit_request(LoopMemory& memory);

// Records the scan in the telemetry and reports what changed since the last successful scan.
void report_scan(LoopMemory& memory, const std::expected<ScanSnapshot, std::string>& scan,
                 const ScannerOutputs& outputs);

// What the supervisor does when a loop ended, normally or not.
void report_loop_end(const shell::runtime::Outcome& outcome, const ScannerOutputs& outputs);

}  // namespace vovodive
