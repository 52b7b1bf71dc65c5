#pragma once
// Reading the program's own executable file.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace vovodive::sys {

// The full path of the running executable; the error is the system's description.
std::expected<std::filesystem::path, std::string> current_executable();

// A file opened for reading that others may still read, write or delete; closed with the object.
struct ReadFile {
  struct Handle;
  std::unique_ptr<Handle, void (*)(Handle*)> handle{nullptr, nullptr};
};
std::expected<ReadFile, std::string> open_shared_for_reading(const std::filesystem::path& path);
// Bytes read into buffer, 0 at the end of the file; the error is the system's description.
std::expected<std::size_t, std::string> read_some(ReadFile& file, std::span<std::uint8_t> buffer);

}  // namespace vovodive::sys
