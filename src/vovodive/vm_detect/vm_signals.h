#pragma once
// Signs of a virtual machine: the processor's hypervisor marks, and the BIOS texts and registry
// keys that virtual machines and their guest tools leave behind.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/cpuid.h"
#include "vovodive/vm_detect/vm_report.h"

namespace vovodive::vm_detect {

// Where a check gets its answers; the system's by default, fakes in tests.
struct VmProbes {
  std::function<std::optional<sys::CpuidRegisters>(std::uint32_t leaf, std::uint32_t subleaf)> cpuid;
  std::function<bool(std::string_view path)> key_exists;
  std::function<std::optional<std::string>(std::string_view path, std::string_view value_name)> read_string;
};

VmProbes system_vm_probes();

enum class HypervisorKind { HyperV, Xen, VMware, KVM, QEMU, Bhyve, QNX, ACRN, Unknown };

// The kind named by the 12-byte vendor signature of the hypervisor leaf.
HypervisorKind hypervisor_kind(std::string_view signature);

// The signature as the hypervisor leaf spells it: EBX, ECX, EDX, least significant byte first.
std::string hypervisor_signature(const sys::CpuidRegisters& leaf);

inline constexpr std::array<std::string_view, 7> VM_VENDOR_WORDS{
    "VMware", "VirtualBox", "Virtual Machine", "QEMU", "Hyper-V", "Parallels", "KVM"};

inline constexpr std::string_view VM_BIOS_KEY = "HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS";
inline constexpr std::array<std::string_view, 2> VM_BIOS_VALUES{"SystemProductName", "SystemManufacturer"};

struct GuestProbe {
  std::string_view key;
  std::string_view value_name;  // empty: the key existing is the sign
  std::string_view signal;
};
inline constexpr std::array<GuestProbe, 4> VM_GUEST_KEYS{{
    {"HKLM\\SOFTWARE\\Microsoft\\Virtual Machine\\Guest\\Parameters", "VirtualMachineName", "registry:hyper-v-guest"},
    {"HKLM\\SOFTWARE\\VMware, Inc.\\VMware Tools", "", "registry:vmware-tools"},
    {"HKLM\\SOFTWARE\\Oracle\\VirtualBox Guest Additions", "", "registry:virtualbox-ga"},
    {"HKLM\\SOFTWARE\\Parallels\\Coherence", "", "registry:parallels"},
}};

struct ServiceProbe {
  std::string_view key;
  std::string_view name;
  bool strong;
};
inline constexpr std::array<ServiceProbe, 5> VM_SERVICE_KEYS{{
    {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\VBoxGuest", "virtualbox-driver", true},
    {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vmhgfs", "vmware-hgfs", true},
    {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vmusbmouse", "vmware-mouse", true},
    {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\VirtIO-FS", "virtio-fs", true},
    {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\hyperkbd", "hyper-v-kbd", false},
}};

// The "smbios:" signals of the vendor words found in an already lower-cased BIOS text, in the
// order of VM_VENDOR_WORDS.
std::vector<std::string> smbios_vendor_signals(std::string_view lowered_text);

// Appends the processor's signals.
void cpu_signals(const VmProbes& probes, VmSignalLists& lists);

// Appends the BIOS-text, guest-key and service-key signals.
void vm_registry_signals(const VmProbes& probes, VmSignalLists& lists);

// One full check; it never fails: whatever cannot be read is no signal.
VmReport detect_virtual_machine(const VmProbes& probes);
VmReport detect_virtual_machine();

}  // namespace vovodive::vm_detect
