/*
 * File operations on POSIX calls that report failure as the strerror text of errno. They tell
 * whether a path is itself a symbolic link, remove a file, create a file that must not yet exist
 * and write it whole, read a regular file owned by the effective user, and read a modification
 * time without following links. Descriptor closes its descriptor when it leaves scope unless close
 * was already called to collect the result.
 */
#include "sys/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sys/system_times.h"

namespace vovodive::sys {
namespace {

// Must run straight after the failing call, before anything else can change errno.
std::string errno_text() { return std::strerror(errno); }

struct Descriptor {
  int fd;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // The destructor drops the result; callers that need it call close first, which sets fd to -1 so
  // the destructor does nothing.
  ~Descriptor() { (void)close(); }
  // The result of the system's close: a write error may show only here.
  int close() { return fd < 0 ? 0 : ::close(std::exchange(fd, -1)); }
};

}  // namespace

std::expected<bool, std::string> is_symbolic_link(const std::filesystem::path& path) {
  struct stat status{};
  // lstat examines the link itself, so a link whose target is missing still answers true.
  if (::lstat(path.c_str(), &status) != 0) return std::unexpected(errno_text());
  return S_ISLNK(status.st_mode);
}

std::expected<bool, std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return true;
  // A missing file is no error: false says there was nothing to remove.
  if (errno == ENOENT) return false;
  return std::unexpected(errno_text());
}

std::expected<void, std::string> create_new_file(const std::filesystem::path& path, std::string_view content) {
  // O_EXCL fails on anything at the path, a dangling link included.
  Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (file.fd < 0) return std::unexpected(errno_text());
  while (!content.empty()) {
    const ssize_t written = ::write(file.fd, content.data(), content.size());
    // A short write is no error: the loop writes what is left, and EINTR retries the same bytes.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(errno_text());
    if (written == 0) return std::unexpected(std::string{"the write took no bytes"});
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (file.close() != 0) return std::unexpected(errno_text());
  return {};
}

std::expected<std::string, std::string> read_own_file(const std::filesystem::path& path) {
  // O_NONBLOCK: a pipe planted at the path must not hold the reader.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(errno_text());
  struct stat status{};
  // Checked on the open descriptor rather than the path, so the checks describe the very file that
  // is read.
  if (::fstat(file.fd, &status) != 0) return std::unexpected(errno_text());
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::string{"not a regular file"});
  if (status.st_uid != ::geteuid()) return std::unexpected(std::string{"the file belongs to another user"});
  std::string content;
  char buffer[4096];
  for (;;) {
    // Reads in 4096-byte pieces until end of file; the size from fstat is not used.
    const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(errno_text());
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

std::optional<std::chrono::system_clock::time_point> last_write_time(const std::filesystem::path& path) {
  struct stat status{};
  // For a link, the time of the link itself, not of its target.
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return system_time(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

}  // namespace vovodive::sys
