/*
 * Keeps the process scanner running for the life of the app. scanner_loop scans every 5 s,
 * carrying one LoopMemory across its cycles and reporting through outputs bound to the app handle.
 * scanner_supervisor spawns each loop, waits for it to end, and reports how it ended. It then
 * starts a fresh loop, with empty memory, 2 s later.
 */
#include "vovodive/process_scanner/loop.h"

#include <chrono>

#include "shell/runtime.h"
#include "vovodive/exam_mode.h"
#include "vovodive/process_scanner/cycle.h"
#include "vovodive/violation.h"

namespace vovodive {
namespace {

using namespace std::chrono_literals;

ScannerOutputs page_outputs(shell::AppHandle app) {
  return ScannerOutputs{
      // The page may be gone or not listening: a lost event changes nothing here.
      [app](std::string_view event, const shell::OrderedJson& payload) { (void)shell::emit(app, event, payload); },
      [app](std::string_view kind, std::string_view message) { emit_violation(app, kind, message); },
      [] { return exam_mode.load() == ExamMode::exam; },
  };
}

}  // namespace

asio::awaitable<void> scanner_loop(shell::AppHandle app) {
  // The supervisor and each loop build their own outputs from the same handle; exam_running is
  // read anew on each successful cycle.
  const ScannerOutputs outputs = page_outputs(app);
  LoopMemory memory;
  for (;;) {
    take_reemit_request(memory);
    report_scan(memory, scan_snapshot(), outputs);
    co_await shell::runtime::sleep(5s);
  }
}

asio::awaitable<void> scanner_supervisor(shell::AppHandle app) {
  const ScannerOutputs outputs = page_outputs(app);
  for (;;) {
    const shell::runtime::Outcome outcome = co_await shell::runtime::spawn(scanner_loop(app)).join();
    report_loop_end(outcome, outputs);
    co_await shell::runtime::sleep(2s);
  }
}

}  // namespace vovodive
