/*
 * Implements SHA-256 and random bytes with OpenSSL's EVP and RAND calls. start_sha256 makes the
 * digest context and ties its release to the returned object, update_sha256 feeds bytes into it,
 * and finish_sha256 writes the 32-byte result. The last two need a digest that start_sha256
 * produced. Each failure carries the failing step's name and OpenSSL's queued error text.
 */
#include "sys/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vovodive::sys {
namespace {

// Takes the oldest queued OpenSSL error; with none queued, the text stays "unknown error".
std::string openssl_error(const char* step) {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code) ERR_error_string_n(code, text, sizeof text);
  return std::string{step} + ": " + text;
}

}  // namespace

struct Sha256Digest::State {
  EVP_MD_CTX* context;
};

std::expected<Sha256Digest, std::string> start_sha256() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return std::unexpected(openssl_error("EVP_MD_CTX_new"));
  Sha256Digest digest;
  // The deleter is installed before initialisation, so the context is also freed when
  // EVP_DigestInit_ex fails and the digest is dropped.
  digest.state = {new Sha256Digest::State{context}, [](Sha256Digest::State* state) {
                    EVP_MD_CTX_free(state->context);
                    delete state;
                  }};
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
    return std::unexpected(openssl_error("EVP_DigestInit_ex"));
  return digest;
}

std::expected<void, std::string> update_sha256(Sha256Digest& digest, std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(digest.state->context, bytes.data(), bytes.size()) != 1)
    return std::unexpected(openssl_error("EVP_DigestUpdate"));
  return {};
}

std::expected<Sha256, std::string> finish_sha256(Sha256Digest& digest) {
  Sha256 out{};
  unsigned int size = 0;
  // A result whose written size is not the 32 bytes of Sha256 is refused as well.
  if (EVP_DigestFinal_ex(digest.state->context, out.data(), &size) != 1 || size != out.size())
    return std::unexpected(openssl_error("EVP_DigestFinal_ex"));
  return out;
}

bool random_bytes(std::span<std::uint8_t> buffer) {
  // RAND_bytes answers 1 only when it filled the whole buffer.
  return RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) == 1;
}

}  // namespace vovodive::sys
