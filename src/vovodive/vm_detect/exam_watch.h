#pragma once
// The one look at the environment a few seconds after each exam entry: signs of a virtual
// machine and a second monitor, each told to the exam page only when found.
#include <functional>
#include <string_view>

#include "shell/shell.h"
#include "vovodive/vm_detect/vm_report.h"

namespace vovodive::vm_detect {

struct EnvironmentWatch {
  std::function<void()> wait;  // lets the entry settle before looking
  std::function<VmReport()> detect;
  std::function<int()> count_monitors;  // 0 or less when the system gives no count
  std::function<void(std::string_view event, const shell::OrderedJson& payload)> emit;  // failures dropped
};

// Waits, then, only if the exam still runs, checks, records the monitor count and reports.
void watch_environment(const EnvironmentWatch& watch);

// The body of the thread each exam entry starts: the watch over the real system, 3 s after the
// entry, reporting to every web view of app.
void exam_watch_thread(shell::AppHandle app);

}  // namespace vovodive::vm_detect
