#pragma once
// SHA-256 and the system's random source.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace vovodive::sys {

using Sha256 = std::array<std::uint8_t, 32>;

// A running SHA-256 computation, released with the object.
struct Sha256Digest {
  struct State;
  std::unique_ptr<State, void (*)(State*)> state{nullptr, nullptr};
};
std::expected<Sha256Digest, std::string> start_sha256();
std::expected<void, std::string> update_sha256(Sha256Digest& digest, std::span<const std::uint8_t> bytes);
std::expected<Sha256, std::string> finish_sha256(Sha256Digest& digest);

// Fills buffer from the operating system's random source; false when it gave nothing.
bool random_bytes(std::span<std::uint8_t> buffer);

}  // namespace vovodive::sys
