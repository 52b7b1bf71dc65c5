/*
 * Collects virtual-machine signals from CPUID and the registry through a VmProbes, then hands them
 * to vm_verdict. cpu_signals runs first, then vm_registry_signals, and both only append, so each
 * list keeps the order in which the probes ran. A probe that returns nothing adds no signal.
 * Because the probes are injected, tests can supply fake registers and registry contents.
 */
#include "vovodive/vm_detect/vm_signals.h"

#include <algorithm>
#include <utility>

#include "sys/registry_keys.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive::vm_detect {
namespace {

constexpr std::uint32_t hypervisor_leaf = 0x40000000;
constexpr std::uint32_t hypervisor_present_bit = 1u << 31;

struct KnownHypervisor {
  std::string_view signature;
  HypervisorKind kind;
  std::string_view name;
};
using namespace std::string_view_literals;
// Entries are matched on the whole 12-byte signature. The \0 escapes pad the shorter names, and
// the sv literals keep those NULs in their length, so a signature read with trailing zero bytes
// still compares equal.
constexpr std::array<KnownHypervisor, 9> known_hypervisors{{
    {"Microsoft Hv"sv, HypervisorKind::HyperV, "hyperv"sv},
    {"XenVMMXenVMM"sv, HypervisorKind::Xen, "xen"sv},
    {"VMwareVMware"sv, HypervisorKind::VMware, "vmware"sv},
    {"KVMKVMKVM\0\0\0"sv, HypervisorKind::KVM, "kvm"sv},
    {"TCGTCGTCGTCG"sv, HypervisorKind::QEMU, "qemu"sv},
    {"bhyve bhyve "sv, HypervisorKind::Bhyve, "bhyve"sv},
    {"BHyVE BHyVE "sv, HypervisorKind::Bhyve, "bhyve"sv},
    {"QNXQVMBSQG\0\0"sv, HypervisorKind::QNX, "qnx"sv},
    {"ACRNACRNACRN"sv, HypervisorKind::ACRN, "acrn"sv},
}};

const KnownHypervisor* find_hypervisor(std::string_view signature) {
  const auto found = std::ranges::find(known_hypervisors, signature, &KnownHypervisor::signature);
  return found == known_hypervisors.end() ? nullptr : &*found;
}

void append_register(std::string& bytes, std::uint32_t value) {
  // Appends the register's four bytes, lowest first; for example, 0x64636261 appends 'a', 'b',
  // 'c', 'd'.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

bool hypervisor_present(const VmProbes& probes) {
  const auto features = probes.cpuid(1, 0);
  return features && (features->ecx & hypervisor_present_bit) != 0;
}

// Both BIOS values can name the same vendor, so a manufacturer and a product that both contain
// "vmware" would otherwise list smbios:vmware twice.
void append_once(std::vector<std::string>& list, std::string signal) {
  if (std::ranges::find(list, signal) == list.end()) list.push_back(std::move(signal));
}

}  // namespace

VmProbes system_vm_probes() { return {sys::cpuid, sys::hklm_key_exists, sys::hklm_read_string}; }

HypervisorKind hypervisor_kind(std::string_view signature) {
  const KnownHypervisor* known = find_hypervisor(signature);
  return known ? known->kind : HypervisorKind::Unknown;
}

std::string hypervisor_signature(const sys::CpuidRegisters& leaf) {
  std::string signature;
  append_register(signature, leaf.ebx);
  append_register(signature, leaf.ecx);
  append_register(signature, leaf.edx);
  return signature;
}

std::vector<std::string> smbios_vendor_signals(std::string_view lowered_text) {
  std::vector<std::string> signals;
  for (std::string_view word : VM_VENDOR_WORDS) {
    // The word is lowered here, but the text is not, so matching ignores case only because callers
    // pass already-lowered text, as vm_registry_signals does.
    const std::string lowered_word = lower_case(word);
    if (lowered_text.find(lowered_word) != std::string_view::npos) signals.push_back("smbios:" + lowered_word);
  }
  return signals;
}

void cpu_signals(const VmProbes& probes, VmSignalLists& lists) {
  const auto highest = probes.cpuid(0, 0);
  // A missing leaf-0 answer, or a highest standard leaf of 0, means there is no leaf 1 to read, so
  // no hypervisor bit is checked.
  if (!highest || highest->eax == 0 || !hypervisor_present(probes)) return;
  lists.weak.emplace_back("cpu:hypervisor_flag");
  const auto vendor = probes.cpuid(hypervisor_leaf, 0);
  // An EAX of 0 in the hypervisor leaf is taken as no vendor leaf. An unknown signature adds
  // nothing beyond the flag.
  if (!vendor || vendor->eax == 0) return;
  const KnownHypervisor* known = find_hypervisor(hypervisor_signature(*vendor));
  if (!known) return;
  const std::string signal = "cpuid:hypervisor:" + std::string{known->name};
  // Hyper-V also runs beneath ordinary desktops with virtualization-based security.
  (known->kind == HypervisorKind::HyperV ? lists.weak : lists.strong).push_back(signal);
}

void vm_registry_signals(const VmProbes& probes, VmSignalLists& lists) {
  for (std::string_view value : VM_BIOS_VALUES) {
    const auto text = probes.read_string(VM_BIOS_KEY, value);
    if (!text) continue;
    for (std::string& signal : smbios_vendor_signals(lower_case(*text))) append_once(lists.strong, std::move(signal));
  }
  for (const GuestProbe& probe : VM_GUEST_KEYS) {
    // An empty value name means the key's existence is the sign; otherwise only a readable string
    // value counts.
    const bool found = probe.value_name.empty() ? probes.key_exists(probe.key)
                                                : probes.read_string(probe.key, probe.value_name).has_value();
    if (found) lists.strong.emplace_back(probe.signal);
  }
  for (const ServiceProbe& probe : VM_SERVICE_KEYS) {
    if (probes.key_exists(probe.key))
      (probe.strong ? lists.strong : lists.weak).push_back("driver:" + std::string{probe.name});
  }
}

VmReport detect_virtual_machine(const VmProbes& probes) {
  VmSignalLists lists;
  cpu_signals(probes, lists);
  vm_registry_signals(probes, lists);
  return vm_verdict(std::move(lists));
}

VmReport detect_virtual_machine() { return detect_virtual_machine(system_vm_probes()); }

}  // namespace vovodive::vm_detect
