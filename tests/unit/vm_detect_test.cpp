/*
 * Checks virtual machine detection against a fake machine that answers the three probes, cpuid
 * leaves, registry key existence and registry string values, from plain maps, so each case fixes
 * exactly what the detector sees. The parameterised cases pin which signals are found, their
 * order, and the is_vm and strong verdicts. Further tests cover the JSON and debug forms, the HKLM
 * prefix helper, and the environment watch, which looks once while in exam mode and reports a
 * virtual machine or several monitors as events.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sys/registry_keys.h"
#include "vovodive/displays/display_count.h"
#include "vovodive/exam_mode.h"
#include "vovodive/vm_detect/exam_watch.h"
#include "vovodive/vm_detect/vm_report.h"
#include "vovodive/vm_detect/vm_signals.h"

using namespace vovodive;
using namespace vovodive::vm_detect;

namespace {

// Bit 31 of ECX in leaf 1 is where cpuid reports that a hypervisor is present.
constexpr std::uint32_t hypervisor_bit = 1u << 31;
constexpr std::string_view bios_key = "HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr std::string_view hyperv_guest_key = "HKLM\\SOFTWARE\\Microsoft\\Virtual Machine\\Guest\\Parameters";
constexpr std::string_view vmware_tools_key = "HKLM\\SOFTWARE\\VMware, Inc.\\VMware Tools";
constexpr std::string_view services = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

// The registers of the hypervisor leaf that spell a 12-byte vendor signature.
sys::CpuidRegisters vendor_leaf(std::string_view signature, std::uint32_t highest_leaf = 0x40000001) {
  // Packs twelve bytes little-endian into three words, byte i going to word i / 4 at bit 8 * (i %
  // 4); for "VMwareVMware" the 'V' lands in the low byte of the first word and the 'w' at index 5
  // in bits 8 to 15 of the second. The signature must hold at least twelve bytes.
  std::uint32_t words[3] = {};
  for (std::size_t i = 0; i < 12; ++i)
    words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(signature[i])) << (8 * (i % 4));
  return {highest_leaf, words[0], words[1], words[2]};
}

// A machine as the probes see it; leaves and keys not listed are not offered.
struct FakeMachine {
  // A leaf missing from the map makes the cpuid probe answer nothing, as if that leaf were not
  // offered.
  std::map<std::uint32_t, sys::CpuidRegisters> leaves;
  std::set<std::string> keys;
  // Keyed by key path and value name; a value can exist here without its key being in keys, which
  // everything() uses for the hyper-v guest value.
  std::map<std::pair<std::string, std::string>, std::string> values;

  // The probes capture this, so the machine must outlive them; the cpuid probe ignores its second
  // argument.
  VmProbes probes() const {
    return {
        [this](std::uint32_t leaf, std::uint32_t) -> std::optional<sys::CpuidRegisters> {
          const auto found = leaves.find(leaf);
          if (found == leaves.end()) return std::nullopt;
          return found->second;
        },
        [this](std::string_view path) { return keys.contains(std::string{path}); },
        [this](std::string_view path, std::string_view name) -> std::optional<std::string> {
          const auto found = values.find({std::string{path}, std::string{name}});
          if (found == values.end()) return std::nullopt;
          return found->second;
        },
    };
  }
};

FakeMachine hypervisor_machine(std::string_view signature, std::uint32_t highest_hypervisor_leaf = 0x40000001) {
  // Leaf 0 reports a non-zero highest standard leaf, leaf 1 sets the hypervisor bit, and leaf
  // 0x40000000 carries the vendor; both registry maps start empty.
  return {{{0, {0x16, 0, 0, 0}},
           {1, {0, 0, hypervisor_bit, 0}},
           {0x40000000, vendor_leaf(signature, highest_hypervisor_leaf)}},
          {},
          {}};
}

// Takes the machine by value and returns the changed copy, so helpers nest as in everything().
FakeMachine with_bios(FakeMachine machine, std::string product, std::string manufacturer) {
  machine.values[{std::string{bios_key}, "SystemProductName"}] = std::move(product);
  machine.values[{std::string{bios_key}, "SystemManufacturer"}] = std::move(manufacturer);
  return machine;
}

FakeMachine with_keys(FakeMachine machine, std::initializer_list<std::string> keys) {
  machine.keys.insert(keys);
  return machine;
}

}  // namespace

namespace vovodive::vm_detect {
// Readable failures: the report as its JSON form.
void PrintTo(const VmReport& report, std::ostream* out) { *out << to_json(report).dump(); }
}  // namespace vovodive::vm_detect

namespace {

struct DetectCase {
  const char* name;
  FakeMachine machine;
  VmReport expected;
};
void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

class VmDetectMachines : public testing::TestWithParam<DetectCase> {};

TEST_P(VmDetectMachines, GivesTheExpectedReport) {
  const DetectCase& c = GetParam();
  EXPECT_EQ(detect_virtual_machine(c.machine.probes()), c.expected);
}

// Standard leaves only, hypervisor bit clear and no registry entries: the machine on which nothing
// may be found.
const FakeMachine bare_metal{{{0, {0x16, 0, 0, 0}}, {1, {0, 0, 0, 0}}}, {}, {}};

// The vendor leaf stays but the bit is cleared, and the expected empty report shows the vendor
// leaf counts only when the bit is set.
FakeMachine bit_clear_with_vendor_leaf() {
  FakeMachine machine = hypervisor_machine("VMwareVMware");
  machine.leaves[1].ecx = 0;
  return machine;
}

// Leaf 0 reporting no standard leaves makes even the set hypervisor bit count for nothing.
FakeMachine no_standard_leaves() {
  FakeMachine machine = hypervisor_machine("VMwareVMware");
  machine.leaves[0].eax = 0;
  return machine;
}

// The KVM vendor, both BIOS texts, the hyper-v guest value and four keys together; the hyper-v
// guest key itself is not added, only its value.
FakeMachine everything() {
  FakeMachine machine = with_keys(
      with_bios(hypervisor_machine(std::string_view{"KVMKVMKVM\0\0\0", 12}), "Standard PC (QEMU)", "VMware, Inc."),
      {std::string{vmware_tools_key}, std::string{services} + "hyperkbd", std::string{services} + "VBoxGuest",
       std::string{services} + "VirtIO-FS"});
  machine.values[{std::string{hyperv_guest_key}, "VirtualMachineName"}] = "exam-vm";
  return machine;
}

// Weak signals alone, the hypervisor flag, the hyper-v vendor and the hyper-v keyboard driver,
// leave is_vm and strong false, while any strong one sets both. Strong signals come first in probe
// order, cpuid vendor, BIOS, registry keys, drivers, and the weak ones follow. KVM needs its three
// zero bytes, bhyve ignores case, and a highest hypervisor leaf of 0 stops the vendor counting. A
// BIOS word is listed once, in table order rather than text order, and a guest key without its
// value gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, VmDetectMachines,
    testing::Values(DetectCase{"BareMetal", bare_metal, {false, false, {}}},
                    DetectCase{"NoIdentificationInstruction", {}, {false, false, {}}},
                    DetectCase{
                        "OnlyHyperVMarksAreWeak",
                        with_keys(hypervisor_machine("Microsoft Hv"), {std::string{services} + "hyperkbd"}),
                        {false, false, {"cpu:hypervisor_flag", "cpuid:hypervisor:hyperv", "driver:hyper-v-kbd"}}},
                    DetectCase{"UnknownVendorGivesOnlyTheFlag",
                               hypervisor_machine("SomeNewHvXYZ"),
                               {false, false, {"cpu:hypervisor_flag"}}},
                    DetectCase{"NoHypervisorLeavesGivesOnlyTheFlag",
                               hypervisor_machine("VMwareVMware", 0),
                               {false, false, {"cpu:hypervisor_flag"}}},
                    DetectCase{"BitClearIgnoresVendorLeaf", bit_clear_with_vendor_leaf(), {false, false, {}}},
                    DetectCase{"NoStandardLeavesIgnoresBit", no_standard_leaves(), {false, false, {}}},
                    DetectCase{"VMware",
                               hypervisor_machine("VMwareVMware"),
                               {true, true, {"cpuid:hypervisor:vmware", "cpu:hypervisor_flag"}}},
                    DetectCase{"KvmWithItsZeroBytes",
                               hypervisor_machine(std::string_view{"KVMKVMKVM\0\0\0", 12}),
                               {true, true, {"cpuid:hypervisor:kvm", "cpu:hypervisor_flag"}}},
                    DetectCase{"KvmWithoutItsZeroBytesIsUnknown",
                               hypervisor_machine("KVMKVMKVMKVM"),
                               {false, false, {"cpu:hypervisor_flag"}}},
                    DetectCase{"BhyveLowerCase",
                               hypervisor_machine("bhyve bhyve "),
                               {true, true, {"cpuid:hypervisor:bhyve", "cpu:hypervisor_flag"}}},
                    DetectCase{"BhyveMixedCase",
                               hypervisor_machine("BHyVE BHyVE "),
                               {true, true, {"cpuid:hypervisor:bhyve", "cpu:hypervisor_flag"}}},
                    DetectCase{"Qnx",
                               hypervisor_machine(std::string_view{"QNXQVMBSQG\0\0", 12}),
                               {true, true, {"cpuid:hypervisor:qnx", "cpu:hypervisor_flag"}}},
                    DetectCase{"QemuTcg",
                               hypervisor_machine("TCGTCGTCGTCG"),
                               {true, true, {"cpuid:hypervisor:qemu", "cpu:hypervisor_flag"}}},
                    DetectCase{"VendorWordInBothBiosTextsListedOnce",
                               with_bios(bare_metal, "VMWARE Virtual Platform", "vmWare, Inc."),
                               {true, true, {"smbios:vmware"}}},
                    DetectCase{"LowerCaseQemuInBios",
                               with_bios(bare_metal, "standard pc (i440fx, qemu)", "Some Maker"),
                               {true, true, {"smbios:qemu"}}},
                    DetectCase{"BiosWordsInTableOrderBlanksKept",
                               with_bios(bare_metal, "KVM Virtual Machine", "Microsoft Corporation"),
                               {true, true, {"smbios:virtual machine", "smbios:kvm"}}},
                    DetectCase{"OnlyGuestToolsKey",
                               with_keys(bare_metal, {std::string{vmware_tools_key}}),
                               {true, true, {"registry:vmware-tools"}}},
                    DetectCase{"HyperVGuestKeyWithoutItsValueIsNoSign",
                               with_keys(bare_metal, {std::string{hyperv_guest_key}}),
                               {false, false, {}}},
                    DetectCase{"AllSignalsInOrder",
                               everything(),
                               {true,
                                true,
                                {"cpuid:hypervisor:kvm", "smbios:qemu", "smbios:vmware", "registry:hyper-v-guest",
                                 "registry:vmware-tools", "driver:virtualbox-driver", "driver:virtio-fs",
                                 "cpu:hypervisor_flag", "driver:hyper-v-kbd"}}}),
    [](const testing::TestParamInfo<DetectCase>& info) { return std::string{info.param.name}; });

// vm_verdict counts a signal it does not know as weak as a sign of a virtual machine, yet does not
// mark the report strong.
TEST(VmDetectVerdict, AWeakTextOutsideTheKnownWeakOnesMakesAVm) {
  EXPECT_EQ(vm_verdict({{}, {"cpu:hypervisor_flag", "something:else"}}),
            (VmReport{true, false, {"cpu:hypervisor_flag", "something:else"}}));
}

TEST(VmDetectForms, PayloadsAreCompactInTheirKeyOrder) {
  // Keys come out in the struct's order with no spaces; is_multi is derived from the count, three
  // giving true.
  EXPECT_EQ(to_json(VmReport{true, true, {"smbios:virtual machine", "cpu:hypervisor_flag"}}).dump(),
            R"({"is_vm":true,"strong":true,"signals":["smbios:virtual machine","cpu:hypervisor_flag"]})");
  EXPECT_EQ(to_json(VmReport{}).dump(), R"({"is_vm":false,"strong":false,"signals":[]})");
  EXPECT_EQ(to_json(MultiScreenReport{3}).dump(), R"({"count":3,"is_multi":true})");
}

TEST(VmDetectForms, SignalListDebugForm) {
  // The debug form escapes quotes and backslashes inside each element and separates elements with
  // a comma and a space.
  EXPECT_EQ(signals_debug_form({}), "[]");
  EXPECT_EQ(signals_debug_form({"smbios:qemu", "odd \"q\"\\"}), R"(["smbios:qemu", "odd \"q\"\\"])");
}

// Only an exact, case-sensitive "HKLM\\" at the start is removed; anything else comes back as
// given, and the bare prefix leaves an empty subkey.
TEST(VmDetectRegistry, PrefixIsRemovedOnlyAtTheStart) {
  EXPECT_EQ(sys::hklm_subkey("HKLM\\SOFTWARE\\Parallels"), "SOFTWARE\\Parallels");
  EXPECT_EQ(sys::hklm_subkey("SOFTWARE\\Parallels"), "SOFTWARE\\Parallels");
  EXPECT_EQ(sys::hklm_subkey("hklm\\SOFTWARE"), "hklm\\SOFTWARE");
  EXPECT_EQ(sys::hklm_subkey("HKLM\\"), "");
}

#ifndef _WIN32
// Off Windows the registry probes find no key and read no value, the BIOS ones included.
TEST(VmDetectRegistry, LinuxHasNoGuestKeysAndOnlyTheBiosValues) {
  EXPECT_FALSE(sys::hklm_key_exists(vmware_tools_key));
  EXPECT_FALSE(sys::hklm_key_exists(bios_key));
  EXPECT_FALSE(sys::hklm_read_string(hyperv_guest_key, "VirtualMachineName"));
  EXPECT_FALSE(sys::hklm_read_string(bios_key, "BIOSVendor"));
}
#endif

// Keeps the process-wide cells the watch reads and writes as they were before each case.
class VmDetectWatch : public testing::Test {
 protected:
  // Exam mode is entered and the display count made unknown, so each case starts where the watch
  // looks; TearDown restores both because they are process-wide.
  void SetUp() override {
    saved_mode_ = exam_mode.load();
    saved_count_ = displays::DisplayCount.load();
    exam_mode.store(ExamMode::exam);
    displays::DisplayCount.store(displays::display_count_unknown);
  }
  void TearDown() override {
    exam_mode.store(saved_mode_);
    displays::DisplayCount.store(saved_count_);
  }

  // Runs the watch on a machine with these findings and returns what it wrote on standard error.
  std::string run(
      VmReport report, int monitors, std::function<void()> wait = [] {}) {
    const EnvironmentWatch watch{
        std::move(wait),
        [this, report] {
          ++detections;
          return report;
        },
        [this, monitors] {
          ++counts;
          return monitors;
        },
        [this](std::string_view event, const shell::OrderedJson& payload) {
          emitted.emplace_back(std::string{event}, payload.dump());
        },
    };
    testing::internal::CaptureStderr();
    watch_environment(watch);
    return testing::internal::GetCapturedStderr();
  }

  int detections = 0;
  int counts = 0;
  std::vector<std::pair<std::string, std::string>> emitted;

 private:
  ExamMode saved_mode_{};
  std::uint64_t saved_count_ = 0;
};

TEST_F(VmDetectWatch, ExamLeftDuringTheWaitGivesNothing) {
  displays::DisplayCount.store(1);
  // Leaving the exam during the wait stops the watch before it detects or counts anything, and the
  // display count set to 1 is left alone.
  const std::string log = run({true, true, {"smbios:qemu"}}, 2, [] { exam_mode.store(ExamMode::post_exam); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(detections, 0);
  EXPECT_EQ(counts, 0);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(displays::DisplayCount.load(), 1u);
}

TEST_F(VmDetectWatch, VirtualMachineAndTwoMonitorsAreBothReported) {
  const std::string log = run({true, true, {"cpuid:hypervisor:vmware", "cpu:hypervisor_flag"}}, 2);
  // The virtual machine is logged with its debug-form signal list and strength, and its event goes
  // out before the monitor event.
  EXPECT_EQ(log, "[lockdown] VM détectée: [\"cpuid:hypervisor:vmware\", \"cpu:hypervisor_flag\"] (fort: true)\n");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"vovodive://vm-detected",
       R"({"is_vm":true,"strong":true,"signals":["cpuid:hypervisor:vmware","cpu:hypervisor_flag"]})"},
      {"vovodive://multi-screen-detected", R"({"count":2,"is_multi":true})"}};
  EXPECT_EQ(emitted, expected);
  EXPECT_EQ(displays::known_display_count(), 2u);
}

TEST_F(VmDetectWatch, NothingFoundSendsNothing) {
  struct Case {
    const char* name;
    VmReport report;
    int monitors;
    std::optional<std::uint64_t> recorded;
  };
  // One monitor is recorded but not reported; weak signs give neither log nor event; a count of 0
  // or below leaves the recorded count unknown in place of the 5 stored before each case.
  const Case cases[] = {
      {"one monitor", {}, 1, 1u},
      {"weak signs only", {false, false, {"cpu:hypervisor_flag", "cpuid:hypervisor:hyperv"}}, 1, 1u},
      {"no monitor count", {}, 0, std::nullopt},
      {"negative monitor count", {}, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    emitted.clear();
    displays::DisplayCount.store(5);
    EXPECT_EQ(run(c.report, c.monitors), "") << c.name;
    EXPECT_TRUE(emitted.empty()) << c.name;
    EXPECT_EQ(displays::known_display_count(), c.recorded) << c.name;
  }
}

// Exam mode is checked only before the look: leaving it during detection still lets the three
// monitors be counted and reported, while the empty report sends no event.
TEST_F(VmDetectWatch, ExamLeftAfterTheLookStillReports) {
  const EnvironmentWatch watch{
      [] {},
      [] {
        exam_mode.store(ExamMode::post_exam);
        return VmReport{};
      },
      [] { return 3; },
      [this](std::string_view event, const shell::OrderedJson& payload) {
        emitted.emplace_back(std::string{event}, payload.dump());
      },
  };
  watch_environment(watch);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].second, R"({"count":3,"is_multi":true})");
}

}  // namespace
