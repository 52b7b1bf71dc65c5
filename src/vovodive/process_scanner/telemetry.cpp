/*
 * Defines the four scanner cells, starting as none_yet, zero, zero and false.
 */
#include "vovodive/process_scanner/telemetry.h"

namespace vovodive {

std::atomic<ScannerStatus> scanner_status{ScannerStatus::none_yet};
std::atomic<std::uint64_t> last_scan_at_ms{0};
std::atomic<std::uint32_t> unreadable_process_count{0};
std::atomic<bool> scanner_reemit_request{false};

}  // namespace vovodive
