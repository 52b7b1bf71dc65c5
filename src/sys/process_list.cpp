/*
 * Platform-neutral halves of process enumeration. list_process_ids grows a buffer until a fill
 * call returns fewer ids than it had room for. collect_processes turns ids into a snapshot through
 * a path reader.
 */
#include <algorithm>
#include <utility>

#include "sys/processes.h"

namespace vovodive::sys {

std::expected<std::vector<std::uint32_t>, std::string> list_process_ids(const FillProcessIds& fill) {
  constexpr std::size_t first_room = 1024;
  constexpr std::size_t last_room = 65536;
  // Room doubles from 1024 through 2048, 4096 and so on to 65536, where the answer is taken even
  // when full.
  for (std::size_t room = first_room;; room *= 2) {
    std::vector<std::uint32_t> ids(room);
    const auto bytes = fill(ids);
    if (!bytes) return std::unexpected("EnumProcesses: " + bytes.error());
    const std::size_t count = *bytes / sizeof(std::uint32_t);
    // A full buffer may have cut the list short.
    if (count < room || room >= last_room) {
      // min keeps the list within the buffer should fill report more bytes than it holds.
      ids.resize(std::min(count, room));
      return ids;
    }
  }
}

std::expected<ProcessSnapshot, std::string> collect_processes(std::span<const std::uint32_t> ids,
                                                              const ReadImagePath& read_path) {
  // The Windows numbers of the idle and System pseudo-processes; they are skipped on every
  // platform, a Linux pid 4 included.
  constexpr std::uint32_t idle_process = 0;
  constexpr std::uint32_t system_process = 4;
  ProcessSnapshot snapshot;
  for (const std::uint32_t pid : ids) {
    if (pid == idle_process || pid == system_process) continue;
    auto path = read_path(pid);
    if (!path || path->empty()) {
      ++snapshot.unreadable;
      continue;
    }
    snapshot.entries.push_back({std::move(*path), pid});
  }
  if (snapshot.entries.empty()) return std::unexpected("EnumProcesses: aucun processus lisible");
  return snapshot;
}

}  // namespace vovodive::sys
