#include "sys/processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <system_error>

namespace vovodive::sys {
namespace {

// The C library's declarations of the process-handle calls lack C linkage in this version, so
// they are reached through their system calls.
std::string errno_text(int error) { return std::generic_category().message(error); }

struct CloseDirectory {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<std::uint32_t> pid_from_name(std::string_view name) {
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
  return pid;
}

// One readlink per process: the link's own status would cost a second lookup of the process,
// which a scan repeats for every process on the machine.
std::optional<std::string> image_path(std::uint32_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t size = ::readlink(link.c_str(), target.data(), target.size());
    if (size < 0) return std::nullopt;
    // A full buffer may have cut the path short.
    if (static_cast<std::size_t>(size) < target.size()) {
      target.resize(static_cast<std::size_t>(size));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::expected<ProcessSnapshot, std::string> enumerate_processes() {
  const std::unique_ptr<DIR, CloseDirectory> proc(::opendir("/proc"));
  if (!proc) return std::unexpected("EnumProcesses: " + errno_text(errno));
  std::vector<std::uint32_t> ids;
  while (const dirent* entry = ::readdir(proc.get())) {
    if (const auto pid = pid_from_name(entry->d_name)) ids.push_back(*pid);
  }
  return collect_processes(ids, image_path);
}

std::expected<void, std::string> terminate_process(std::uint32_t pid) {
  const std::string label = "(" + std::to_string(pid) + "): ";
  // A handle on the process, so that the signal cannot reach a later process that reused the id.
  const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (process.fd < 0) return std::unexpected("OpenProcess" + label + errno_text(errno));
  // Like the Windows termination, unconditional: a forbidden program may not ignore it.
  if (::syscall(SYS_pidfd_send_signal, process.fd, SIGKILL, nullptr, 0) != 0)
    return std::unexpected("TerminateProcess" + label + errno_text(errno));
  return {};
}

}  // namespace vovodive::sys
