#pragma once
// The processor identification instruction.
#include <cstdint>
#include <optional>

namespace vovodive::sys {

struct CpuidRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// The registers the instruction answers for a leaf and sub-leaf; none on a processor that has
// no such instruction.
std::optional<CpuidRegisters> cpuid(std::uint32_t leaf, std::uint32_t subleaf);

}  // namespace vovodive::sys
