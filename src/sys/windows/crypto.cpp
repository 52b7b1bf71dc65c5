/*
 * Computes SHA-256 with the BCrypt provider and fills buffers with random bytes. start_sha256
 * opens a provider and a hash object held in the digest's state, update_sha256 feeds bytes into it
 * and finish_sha256 writes the digest out; the state's deleter closes both handles.
 */
#include "sys/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include "sys/win_error.h"

namespace vovodive::sys {
namespace {

std::string status_text(const char* step, NTSTATUS status) {
  // NTSTATUS codes become HRESULTs so that the shared formatting finds their messages.
  return std::string{step} + ": " + hresult_error_text(static_cast<std::uint32_t>(HRESULT_FROM_NT(status)), system_message);
}

}  // namespace

struct Sha256Digest::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

std::expected<Sha256Digest, std::string> start_sha256() {
  Sha256Digest digest;
  // The deleter is set before anything opens, so an early return frees whichever handles were
  // made; the hash goes before the provider it came from.
  digest.state = {new Sha256Digest::State{}, [](Sha256Digest::State* state) {
                    if (state->hash) BCryptDestroyHash(state->hash);
                    if (state->algorithm) BCryptCloseAlgorithmProvider(state->algorithm, 0);
                    delete state;
                  }};
  NTSTATUS status = BCryptOpenAlgorithmProvider(&digest.state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) return std::unexpected(status_text("BCryptOpenAlgorithmProvider", status));
  status = BCryptCreateHash(digest.state->algorithm, &digest.state->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) return std::unexpected(status_text("BCryptCreateHash", status));
  return digest;
}

std::expected<void, std::string> update_sha256(Sha256Digest& digest, std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes a non-const pointer, hence the cast.
  NTSTATUS status = BCryptHashData(digest.state->hash, const_cast<PUCHAR>(bytes.data()),
                                   static_cast<ULONG>(bytes.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return std::unexpected(status_text("BCryptHashData", status));
  return {};
}

std::expected<Sha256, std::string> finish_sha256(Sha256Digest& digest) {
  Sha256 out{};
  NTSTATUS status = BCryptFinishHash(digest.state->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return std::unexpected(status_text("BCryptFinishHash", status));
  return out;
}

bool random_bytes(std::span<std::uint8_t> buffer) {
  // ProcessPrng is the system's own source where it exists; older systems only have BCrypt's.
  using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);
  // Looked up once, on the first call; the module is never freed, so the pointer stays valid for
  // the life of the process.
  static const auto process_prng = [] {
    HMODULE module = LoadLibraryW(L"bcryptprimitives.dll");
    return module ? reinterpret_cast<ProcessPrngFunction>(
                        reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")))
                  : nullptr;
  }();
  if (process_prng) return process_prng(buffer.data(), buffer.size()) != FALSE;
  // With no algorithm handle, this flag makes BCrypt use the system's preferred generator.
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buffer.data(), static_cast<ULONG>(buffer.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace vovodive::sys
