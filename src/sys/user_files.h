#pragma once
// Small files of the user's own (the exam marker): made only where nothing stands, read and
// removed without following links.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vovodive::sys {

// Whether the path itself, links not followed, is a symbolic link (on Windows also a junction or
// any other name surrogate). The error is the system's text, "no such file" among them.
std::expected<bool, std::string> is_symbolic_link(const std::filesystem::path& path);

// Windows: whether a file's own attributes and reparse tag make it a name surrogate, that is a
// link to another name (a symbolic link, a junction) rather than data of its own.
constexpr bool is_name_surrogate(std::uint32_t attributes, std::uint32_t reparse_tag) {
  constexpr std::uint32_t REPARSE_POINT = 0x400;
  constexpr std::uint32_t NAME_SURROGATE = 0x20000000;
  return (attributes & REPARSE_POINT) != 0 && (reparse_tag & NAME_SURROGATE) != 0;
}

// Windows: the call that removes an entry of these attributes and reparse tag. DeleteFileW cannot
// remove a link to a folder (a junction, a folder's symbolic link) and RemoveDirectoryW can,
// removing the link and never what it points to. A real folder is left to DeleteFileW, which
// refuses it.
enum class RemovalCall { delete_file, remove_directory };
constexpr RemovalCall removal_call(std::uint32_t attributes, std::uint32_t reparse_tag) {
  constexpr std::uint32_t DIRECTORY = 0x10;
  return (attributes & DIRECTORY) != 0 && is_name_surrogate(attributes, reparse_tag) ? RemovalCall::remove_directory
                                                                                     : RemovalCall::delete_file;
}

// Removes the file (a link itself, never its target, a link to a folder included); false when
// there was none.
std::expected<bool, std::string> remove_file(const std::filesystem::path& path);

// Creates the file with the content, failing when anything stands at the path, a link included.
// Others may read, write and delete it while it is open. Linux: readable by the user only.
std::expected<void, std::string> create_new_file(const std::filesystem::path& path, std::string_view content);

// The whole content of a file. Linux: only a regular file of the user's own, opened without
// following a link, so that a file planted in a shared folder is never taken for ours.
std::expected<std::string, std::string> read_own_file(const std::filesystem::path& path);

// When the file itself (a link not followed) was last written; nothing when the system will not
// say or names a time beyond the clock's range.
std::optional<std::chrono::system_clock::time_point> last_write_time(const std::filesystem::path& path);

}  // namespace vovodive::sys
