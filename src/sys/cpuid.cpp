#include "sys/cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vovodive::sys {

std::optional<CpuidRegisters> cpuid([[maybe_unused]] std::uint32_t leaf, [[maybe_unused]] std::uint32_t subleaf) {
#if defined(__x86_64__) || defined(__i386__)
  // The raw instruction, not the checked helper: the helper refuses the hypervisor leaves,
  // which lie above the highest standard leaf by design.
  CpuidRegisters registers;
  __cpuid_count(leaf, subleaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
  return registers;
#else
  return std::nullopt;
#endif
}

}  // namespace vovodive::sys
