#pragma once
// The SHA-256 of the program's own executable, computed once for attestation.
#include <expected>
#include <filesystem>
#include <string>

namespace vovodive {

// The file's SHA-256 as 64 lower-case hexadecimal characters.
std::expected<std::string, std::string> hash_file(const std::filesystem::path& path);

std::expected<std::string, std::string> compute_binary_hash();
// Fills the process-wide cell once; start-up logs an error and goes on.
std::expected<void, std::string> init_binary_hash();
// The kept hash; computed (with a warning line) while no computation has succeeded yet.
std::expected<std::string, std::string> get_binary_hash();

}  // namespace vovodive
