/*
 * Decides the verdict from one check's signal lists and shapes the reports for the log and the
 * exam page.
 */
#include "vovodive/vm_detect/vm_report.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "util/debug_form.h"

namespace vovodive::vm_detect {

VmReport vm_verdict(VmSignalLists lists) {
  VmReport report;
  report.strong = !lists.strong.empty();
  // Any weak signal not listed in WEAK_VM_SIGNALS is treated as decisive. For example, weak
  // {"cpu:hypervisor_flag"} alone gives is_vm=false, while a weak signal outside the table gives
  // true.
  const bool unexpected_weak = std::ranges::any_of(lists.weak, [](const std::string& signal) {
    return std::ranges::find(WEAK_VM_SIGNALS, signal) == WEAK_VM_SIGNALS.end();
  });
  report.is_vm = report.strong || unexpected_weak;
  // The flags are computed before the lists are moved into signals, because the moved-from lists
  // cannot be read afterwards.
  report.signals = std::move(lists.strong);
  std::ranges::move(lists.weak, std::back_inserter(report.signals));
  return report;
}

shell::OrderedJson to_json(const VmReport& report) {
  shell::OrderedJson json = shell::OrderedJson::object();
  json["is_vm"] = report.is_vm;
  json["strong"] = report.strong;
  json["signals"] = report.signals;
  return json;
}

std::string signals_debug_form(const std::vector<std::string>& signals) {
  std::string form = "[";
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (i > 0) form += ", ";
    form += debug_quoted(signals[i]);
  }
  return form + "]";
}

shell::OrderedJson to_json(const MultiScreenReport& report) {
  shell::OrderedJson json = shell::OrderedJson::object();
  json["count"] = report.count;
  json["is_multi"] = report.is_multi;
  return json;
}

}  // namespace vovodive::vm_detect
