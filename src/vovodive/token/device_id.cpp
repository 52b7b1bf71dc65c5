#include "vovodive/token/device_id.h"

#include "lib/fatal.h"
#include "sys/crypto.h"
#include "sys/registry.h"

namespace vovodive {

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

std::string machine_device_id() {
  if (auto guid = sys::read_machine_guid()) return *guid;
  std::array<std::uint8_t, 16> bytes;
  // An identifier from a source that gave nothing would not be random at all.
  if (!sys::random_bytes(bytes)) fatal::raise("the system's random source failed");
  return uuid_v4(bytes);
}

}  // namespace vovodive
