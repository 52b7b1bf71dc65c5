#pragma once
// The identifier of the machine given for attestation.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vovodive {

// The machine GUID as the system holds it, or else a fresh random UUID of version 4. Never fails.
std::string machine_device_id();

// Fills the buffer from a random source; false when the source gave nothing.
using RandomFill = std::function<bool(std::span<std::uint8_t>)>;

// machine_device_id with its two sources given: the GUID when there is one, else a version-4
// UUID from random. Should the random source give nothing, the UUID is made from the clocks
// and a counter: no secret, yet never the same twice.
std::string device_id_from(std::optional<std::string> machine_guid, const RandomFill& random);

// The 36-character version-4 UUID made from 16 random bytes.
std::string uuid_v4(std::array<std::uint8_t, 16> bytes);

}  // namespace vovodive
