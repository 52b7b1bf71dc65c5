#pragma once
// The identifier of the machine given for attestation.
#include <array>
#include <cstdint>
#include <string>

namespace vovodive {

// The machine GUID as the system holds it, or else a fresh random UUID of version 4.
std::string machine_device_id();

// The 36-character version-4 UUID made from 16 random bytes.
std::string uuid_v4(std::array<std::uint8_t, 16> bytes);

}  // namespace vovodive
