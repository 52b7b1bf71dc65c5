#include "vovodive/token/device_id.h"

#include <atomic>
#include <chrono>

#include "sys/crypto.h"
#include "sys/registry.h"
#include "util/log.h"

namespace vovodive {
namespace {

// A bijective 64-bit mixer: distinct inputs give distinct outputs, each bit of the input
// spread over the whole output.
std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Bytes that differ at every call without any random source: the call's number in the process
// and the two clocks, which also set this process apart from others.
std::array<std::uint8_t, 16> unique_bytes() {
  static std::atomic<std::uint64_t> calls{0};
  const auto nanoseconds = [](auto since) {
    return static_cast<std::uint64_t>(std::chrono::nanoseconds{since}.count());
  };
  const std::uint64_t first =
      mixed(calls.fetch_add(1) ^ mixed(nanoseconds(std::chrono::system_clock::now().time_since_epoch())));
  const std::uint64_t second =
      mixed(first ^ nanoseconds(std::chrono::steady_clock::now().time_since_epoch()));
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first >> (8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(second >> (8 * i));
  }
  return bytes;
}

}  // namespace

std::string uuid_v4(std::array<std::uint8_t, 16> bytes) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // variant bits 10
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

std::string device_id_from(std::optional<std::string> machine_guid, const RandomFill& random) {
  if (machine_guid) return std::move(*machine_guid);
  std::array<std::uint8_t, 16> bytes{};
  if (!random(bytes)) {
    // The attestation still needs an identifier; one that no other call gives will do.
    eprint_line("[token] source aléatoire du système indisponible — identifiant tiré de l'horloge");
    bytes = unique_bytes();
  }
  return uuid_v4(bytes);
}

std::string machine_device_id() { return device_id_from(sys::read_machine_guid(), sys::random_bytes); }

}  // namespace vovodive
