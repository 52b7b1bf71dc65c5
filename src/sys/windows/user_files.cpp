#include "sys/user_files.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "sys/files.h"
#include "sys/system_times.h"
#include "sys/win_error.h"
#include "sys/windows/handle.h"

namespace vovodive::sys {

namespace {

// The path's own entry, opened to read its attributes: a reparse point as itself, a folder as well
// as a file.
Handle open_own_entry(const std::filesystem::path& path) {
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path's own attributes and reparse tag.
std::expected<FILE_ATTRIBUTE_TAG_INFO, std::string> own_entry(const std::filesystem::path& path) {
  const Handle file = open_own_entry(path);
  if (!file.valid()) return std::unexpected(last_error_text());
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(file.handle, FileAttributeTagInfo, &info, sizeof info))
    return std::unexpected(last_error_text());
  return info;
}

}  // namespace

std::expected<bool, std::string> is_symbolic_link(const std::filesystem::path& path) {
  const auto entry = own_entry(path);
  if (!entry) return std::unexpected(entry.error());
  return is_name_surrogate(entry->FileAttributes, entry->ReparseTag);
}

std::expected<bool, std::string> remove_file(const std::filesystem::path& path) {
  // An entry that cannot be looked at is left to DeleteFileW, whose error then speaks.
  const auto entry = own_entry(path);
  const bool folder_link =
      entry && removal_call(entry->FileAttributes, entry->ReparseTag) == RemovalCall::remove_directory;
  if (folder_link ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  return std::unexpected(win32_error_text(error, system_message));
}

std::expected<void, std::string> create_new_file(const std::filesystem::path& path, std::string_view content) {
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(last_error_text());
  while (!content.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr))
      return std::unexpected(last_error_text());
    if (written == 0) return std::unexpected(std::string{"the write took no bytes"});
    content.remove_prefix(written);
  }
  return {};
}

std::expected<std::string, std::string> read_own_file(const std::filesystem::path& path) {
  auto file = open_shared_for_reading(path);
  if (!file) return std::unexpected(file.error());
  std::string content;
  std::vector<std::uint8_t> buffer(4096);
  for (;;) {
    const auto count = read_some(*file, buffer);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return content;
    content.append(reinterpret_cast<const char*>(buffer.data()), *count);
  }
}

std::optional<std::chrono::system_clock::time_point> last_write_time(const std::filesystem::path& path) {
  const Handle file = open_own_entry(path);
  FILETIME written{};
  if (!file.valid() || !GetFileTime(file.handle, nullptr, nullptr, &written)) return std::nullopt;
  return time_from_filetime(filetime_intervals(written));
}

}  // namespace vovodive::sys
