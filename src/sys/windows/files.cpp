/*
 * Windows file access: the running executable's path, and files opened for shared reading whose
 * handles ReadFile owns and its deleter closes.
 */
#include "sys/files.h"

#include <windows.h>

#include "sys/utf16.h"
#include "sys/win_error.h"

namespace vovodive::sys {

struct ReadFile::Handle {
  HANDLE file;
};

std::expected<std::filesystem::path, std::string> current_executable() {
  auto path = fill_growing_buffer([](std::u16string& buffer) -> std::expected<std::size_t, std::string> {
    // With too small a buffer the call returns its full size and a cut path, which
    // fill_growing_buffer takes as the sign to grow it.
    DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(buffer.data()),
                                      static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::unexpected(last_error_text());
    return length;
  });
  if (!path) return std::unexpected(path.error());
  // Each UTF-16 unit is copied as a wchar_t, which is 16 bits on Windows.
  return std::filesystem::path{std::wstring{path->begin(), path->end()}};
}

std::expected<ReadFile, std::string> open_shared_for_reading(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  ReadFile opened;
  // The deleter is attached only once the handle is valid, so it never closes
  // INVALID_HANDLE_VALUE.
  opened.handle = {new ReadFile::Handle{file}, [](ReadFile::Handle* handle) {
                     CloseHandle(handle->file);
                     delete handle;
                   }};
  return opened;
}

std::expected<std::size_t, std::string> read_some(ReadFile& file, std::span<std::uint8_t> buffer) {
  DWORD read = 0;
  if (!::ReadFile(file.handle->file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
    return std::unexpected(last_error_text());
  // Zero bytes read on success means the end of the file.
  return read;
}

}  // namespace vovodive::sys
