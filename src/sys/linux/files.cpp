/*
 * Reads the running executable on Linux. current_executable resolves the /proc/self/exe link, and
 * open_shared_for_reading opens a read-only descriptor owned by the returned ReadFile. read_some
 * then reads through that descriptor, with errors given as the system's text.
 */
#include "sys/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vovodive::sys {

struct ReadFile::Handle {
  int fd;
};

std::expected<std::filesystem::path, std::string> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path;
}

std::expected<ReadFile, std::string> open_shared_for_reading(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor out of programs started with exec.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string{std::strerror(errno)});
  ReadFile file;
  file.handle = {new ReadFile::Handle{fd}, [](ReadFile::Handle* handle) {
                   ::close(handle->fd);
                   delete handle;
                 }};
  return file;
}

std::expected<std::size_t, std::string> read_some(ReadFile& file, std::span<std::uint8_t> buffer) {
  // A read interrupted by a signal is retried, and any other failure is returned. A short count is
  // not the end of the file; only 0 is.
  while (true) {
    ssize_t count = ::read(file.handle->fd, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(std::string{std::strerror(errno)});
  }
}

}  // namespace vovodive::sys
