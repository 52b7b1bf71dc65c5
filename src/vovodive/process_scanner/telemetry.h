#pragma once
// The scanner's health as the heartbeat reports it, and the exam entry's request that the
// scanner report afresh. Each cell is read and written on its own; nothing makes the three
// telemetry cells consistent with each other.
#include <atomic>
#include <cstdint>

namespace vovodive {

enum class ScannerStatus : std::uint8_t { none_yet = 0, ok = 1, failed = 2 };

extern std::atomic<ScannerStatus> scanner_status;
// Wall-clock time of the last successful scan in ms since the Unix epoch; 0 = never.
extern std::atomic<std::uint64_t> last_scan_at_ms;
// Processes whose image the last successful scan could not read; 0 after a failure.
extern std::atomic<std::uint32_t> unreadable_process_count;

// Raised by each exam entry, taken by the scanner loop at the start of its next cycle.
extern std::atomic<bool> scanner_reemit_request;

}  // namespace vovodive
