// Registry probes against keys made in the test prefix's own machine hive: the virtual-machine
// check's BIOS texts, guest-tool and service keys, and the machine identifier.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/registry.h"
#include "sys/registry_keys.h"
#include "vovodive/token/device_id.h"
#include "vovodive/vm_detect/vm_signals.h"

namespace vovodive {
namespace {

// Keeps only the part of the path after the hive via sys::hklm_subkey, then widens each byte into
// one wchar_t, so only ASCII paths keep their text.
std::wstring subkey_of(std::string_view path) {
  const std::string_view subkey = sys::hklm_subkey(path);
  return {subkey.begin(), subkey.end()};
}

// A text value under the machine hive, set for the test and put back as it was afterwards.
class ScopedValue {
 public:
  // Creates the key if it is missing and saves the value's current text, then writes the new one;
  // a nullopt value deletes it for the test's lifetime.
  ScopedValue(std::string_view key, const wchar_t* name, std::optional<std::wstring> value) : key_(subkey_of(key)), name_(name) {
    HKEY handle = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    wchar_t old[512];
    // The size is in bytes, so the saved text holds size / sizeof(wchar_t) characters.
    DWORD size = sizeof(old);
    DWORD type = 0;
    // Only a REG_SZ value is saved; a missing value or one of another type leaves saved_ empty,
    // and the destructor then deletes the value.
    if (RegQueryValueExW(handle, name_, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
      saved_ = std::wstring{old, size / sizeof(wchar_t)};
    // The handle is closed before writing because RegSetKeyValueW and RegDeleteKeyValueW open the
    // key by its path themselves.
    RegCloseKey(handle);
    write(value);
  }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  // Restores the saved text, or deletes the value when there was none before.
  ~ScopedValue() { write(saved_); }

  // Plants a value of the wrong kind under a name that the probes read as text.
  static void write_dword(std::string_view key, const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, subkey_of(key).c_str(), name, REG_DWORD, &value, sizeof(value)),
              ERROR_SUCCESS);
  }

 private:
  void write(const std::optional<std::wstring>& value) {
    if (value) {
      // The byte count includes the terminating null: "guest" is 5 characters, so (5 + 1) * 2 = 12
      // bytes.
      ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key_.c_str(), name_, REG_SZ, value->c_str(),
                                static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    } else {
      // The result is ignored, so deleting a value that is not there does no harm.
      RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key_.c_str(), name_);
    }
  }
  std::wstring key_;
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

// A key under the machine hive that exists for the test only.
class ScopedKey {
 public:
  explicit ScopedKey(std::string_view key) : key_(subkey_of(key)) {
    HKEY handle = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  // Removes everything under the key and the key itself; failures are ignored.
  ~ScopedKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str()); RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str()); }

 private:
  std::wstring key_;
};

// The machine's registry, with a processor that shows no hypervisor: the machines the tests run
// on are virtual ones themselves.
vm_detect::VmProbes registry_only_probes() {
  // Starts from the system's own probes and makes cpuid answer nothing for every leaf, so no
  // hypervisor signal can come from the processor.
  vm_detect::VmProbes probes = vm_detect::system_vm_probes();
  probes.cpuid = [](std::uint32_t, std::uint32_t) { return std::optional<sys::CpuidRegisters>{}; };
  return probes;
}

TEST(RegistryVmProbes, GuestToolKeysServicesAndBiosTextsAreSignals) {
  const std::string_view bios = vm_detect::VM_BIOS_KEY;
  // Plain BIOS texts are set first so that the baseline report is empty whatever the prefix held.
  const ScopedValue product{bios, L"SystemProductName", L"Standard PC"};
  const ScopedValue maker{bios, L"SystemManufacturer", L"Some Maker"};
  EXPECT_EQ(vm_detect::detect_virtual_machine(registry_only_probes()), vm_detect::VmReport{})
      << "the test prefix already shows signs of a virtual machine";

  {
    // These shadow the outer values; on leaving the block they put back "Standard PC" and "Some
    // Maker", which they saved.
    const ScopedValue vm_product{bios, L"SystemProductName", L"VirtualBox"};
    const ScopedValue vm_maker{bios, L"SystemManufacturer", L"QEMU VirtualBox"};  // a word found twice counts once
    const ScopedKey vmware_tools{"HKLM\\SOFTWARE\\VMware, Inc.\\VMware Tools"};
    const ScopedValue hyper_v_guest{"HKLM\\SOFTWARE\\Microsoft\\Virtual Machine\\Guest\\Parameters",
                                    L"VirtualMachineName", L"guest"};
    const ScopedKey weak_service{"HKLM\\SYSTEM\\CurrentControlSet\\Services\\hyperkbd"};
    const ScopedKey strong_service{"HKLM\\SYSTEM\\CurrentControlSet\\Services\\VBoxGuest"};

    const vm_detect::VmReport report = vm_detect::detect_virtual_machine(registry_only_probes());
    EXPECT_TRUE(report.is_vm);
    EXPECT_TRUE(report.strong);
    // The test pins the detector's order: BIOS texts, then registry keys, then services.
    // "VirtualBox" appears in both texts, yet it is reported only once.
    EXPECT_EQ(report.signals,
              (std::vector<std::string>{"smbios:virtualbox", "smbios:qemu", "registry:hyper-v-guest",
                                        "registry:vmware-tools", "driver:virtualbox-driver", "driver:hyper-v-kbd"}));
  }
  // Every key is gone and the plain texts are back, so an empty report here shows that nothing was
  // cached between calls.
  EXPECT_EQ(vm_detect::detect_virtual_machine(registry_only_probes()), vm_detect::VmReport{})
      << "the probes kept an answer from keys that are gone";
}

TEST(RegistryVmProbes, ValueOfTheWrongKindOrAMissingValueReadsAsAbsent) {
  const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Virtual Machine\\Guest\\Parameters";
  const ScopedKey parameters{key};
  // The key exists but holds no value yet.
  EXPECT_TRUE(sys::hklm_key_exists(key));
  EXPECT_EQ(sys::hklm_read_string(key, "VirtualMachineName"), std::nullopt);
  ScopedValue::write_dword(key, L"VirtualMachineName", 7);
  // A DWORD under the same name still reads as absent, because only text values count.
  EXPECT_EQ(sys::hklm_read_string(key, "VirtualMachineName"), std::nullopt);
  EXPECT_FALSE(sys::hklm_key_exists(key + "\\missing"));
}

TEST(RegistryMachineGuid, IsReadFromTheMachineHiveAndAbsentWithoutIt) {
  constexpr std::string_view key = "HKLM\\SOFTWARE\\Microsoft\\Cryptography";
  // Every prefix gets one of its own when it is made.
  const std::optional<std::string> made = sys::read_machine_guid();
  ASSERT_TRUE(made);
  // 36 is a textual GUID's length: 32 hex digits and 4 hyphens.
  EXPECT_EQ(made->size(), 36u) << *made;

  {
    const ScopedValue guid{key, L"MachineGuid", L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"};
    EXPECT_EQ(sys::read_machine_guid(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  }
  {
    // nullopt deletes the value for this block.
    const ScopedValue none{key, L"MachineGuid", std::nullopt};
    EXPECT_EQ(sys::read_machine_guid(), std::nullopt);
    // Without one, the device identifier is a random version-4 UUID, new each time.
    const std::string device = machine_device_id();
    EXPECT_EQ(device.size(), 36u);
    // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), which is the version digit
    // of a UUID.
    EXPECT_EQ(device[14], '4') << device;
    // A second call gives a new identifier, so nothing is remembered without the machine value.
    EXPECT_NE(machine_device_id(), device);
  }
  // Leaving the blocks restored the value the prefix was made with.
  EXPECT_EQ(sys::read_machine_guid(), made);
}

}  // namespace
}  // namespace vovodive
