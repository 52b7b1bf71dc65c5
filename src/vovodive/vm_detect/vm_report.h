#pragma once
// What one environment check found, and the reports sent to the exam page.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace vovodive::vm_detect {

// The signals of one check, each list in the order the signals were found.
struct VmSignalLists {
  std::vector<std::string> strong;  // each alone makes the machine a virtual machine
  std::vector<std::string> weak;    // never enough by themselves
};

struct VmReport {
  bool is_vm = false;
  bool strong = false;               // the strong list was not empty
  std::vector<std::string> signals;  // the strong list, then the weak list
  bool operator==(const VmReport&) const = default;
};

// Hyper-V runs beneath ordinary desktops too, so its marks alone prove nothing.
inline constexpr std::array<std::string_view, 3> WEAK_VM_SIGNALS{"cpu:hypervisor_flag", "cpuid:hypervisor:hyperv",
                                                                 "driver:hyper-v-kbd"};

VmReport vm_verdict(VmSignalLists lists);

// {"is_vm":...,"strong":...,"signals":[...]}, in this key order.
shell::OrderedJson to_json(const VmReport& report);

// ["a", "b"]: each signal quoted as in a debug listing.
std::string signals_debug_form(const std::vector<std::string>& signals);

struct MultiScreenReport {
  std::uint32_t count = 0;
  bool is_multi = true;
};

// {"count":...,"is_multi":...}, in this key order.
shell::OrderedJson to_json(const MultiScreenReport& report);

}  // namespace vovodive::vm_detect
