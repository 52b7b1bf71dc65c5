/*
 * Hashes the running executable with SHA-256 and keeps the first successful result in a
 * mutex-guarded cell. init_binary_hash fills the cell at start-up, and get_binary_hash reads it,
 * computing and storing the hash itself while the cell is still empty.
 */
#include "vovodive/token/binary_hash.h"

#include <array>
#include <mutex>
#include <optional>

#include "sys/crypto.h"
#include "sys/files.h"
#include "util/log.h"

namespace vovodive {
namespace {

std::mutex cell_mutex;
std::optional<std::string> binary_hash_cell;

// Returns a copy taken under the lock, so callers never hold the mutex while hashing.
std::optional<std::string> stored_hash() {
  std::lock_guard lock{cell_mutex};
  return binary_hash_cell;
}

// The first value stored stays; a later one is dropped.
void store_hash(const std::string& hash) {
  std::lock_guard lock{cell_mutex};
  if (!binary_hash_cell) binary_hash_cell = hash;
}

std::string hex(const sys::Sha256& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // High nibble first: the byte 0x3f becomes "3f", so 32 digest bytes give 64 characters.
  for (std::uint8_t byte : digest) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> hash_file(const std::filesystem::path& path) {
  auto file = sys::open_shared_for_reading(path);
  if (!file) return std::unexpected("open exe: " + file.error());
  auto digest = sys::start_sha256();
  if (!digest) return std::unexpected(digest.error());
  std::array<std::uint8_t, 8192> buffer;
  while (true) {
    // Reads in 8192-byte chunks until a read returns zero bytes; any read or hash error stops the
    // loop and is returned.
    auto count = sys::read_some(*file, buffer);
    if (!count) return std::unexpected("read exe: " + count.error());
    if (*count == 0) break;
    if (auto fed = sys::update_sha256(*digest, std::span{buffer.data(), *count}); !fed)
      return std::unexpected(fed.error());
  }
  auto finished = sys::finish_sha256(*digest);
  if (!finished) return std::unexpected(finished.error());
  return hex(*finished);
}

std::expected<std::string, std::string> compute_binary_hash() {
  auto executable = sys::current_executable();
  if (!executable) return std::unexpected("current_exe: " + executable.error());
  return hash_file(*executable);
}

std::expected<void, std::string> init_binary_hash() {
  // Already filled: nothing is recomputed.
  if (stored_hash()) return {};
  auto hash = compute_binary_hash();
  if (!hash) return std::unexpected(hash.error());
  store_hash(*hash);
  return {};
}

std::expected<std::string, std::string> get_binary_hash() {
  if (auto hash = stored_hash()) return *hash;
  eprint_line("[token] binary_hash demandé avant init — calcul à la volée (bug d'init?)");
  auto hash = compute_binary_hash();
  // A failed computation stores nothing, so the next call tries again.
  if (!hash) return std::unexpected(hash.error());
  store_hash(*hash);
  return *hash;
}

}  // namespace vovodive
