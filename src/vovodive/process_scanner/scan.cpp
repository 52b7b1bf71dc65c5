/*
 * Finds forbidden processes in a snapshot from a ProcessSource, first by name match and then by
 * signer label, and builds the results of the list, close and background-scan commands. Each
 * listing or scan takes one enumeration and runs examine_processes on it, while closing lists,
 * terminates each found pid and lists a second time. All system access goes through the three
 * ProcessSource functions, so the same steps run against the real system or against a test source.
 */
#include "vovodive/process_scanner/scan.h"

#include <algorithm>

#include "util/log.h"
#include "vovodive/process_scanner/names.h"
#include "vovodive/process_scanner/signers.h"

namespace vovodive {
namespace {

// Sorts, then drops adjacent repeats, so {"b","a","b"} gives {"a","b"}. This reports each name
// once even when several processes share it.
std::vector<std::string> sorted_unique(std::vector<std::string> names) {
  std::ranges::sort(names);
  const auto repeated = std::ranges::unique(names);
  names.erase(repeated.begin(), repeated.end());
  return names;
}

// Processes are tried in snapshot order, so the result comes from the earliest process that
// matches.
std::optional<std::string> first_match(std::span<const ExaminedProcess> processes,
                                       std::span<const std::string_view> table) {
  for (const ExaminedProcess& process : processes)
    if (auto name = match_names(process.names, table)) return name;
  return std::nullopt;
}

}  // namespace

const ProcessSource& system_process_source() {
  // Built on the first call; later calls return the same object.
  static const ProcessSource source{sys::enumerate_processes, signer_labels, sys::terminate_process};
  return source;
}

std::vector<ForbiddenApp> collect_forbidden_apps(std::span<const ExaminedProcess> processes,
                                                 std::span<const std::optional<std::string>> labels) {
  std::vector<ForbiddenApp> apps;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    auto name = match_names(processes[i].names, FORBIDDEN_APP_NAMES);
    // A name match wins over a label, and a process past the end of labels simply has no label.
    if (!name && i < labels.size()) name = labels[i];
    if (name) apps.push_back({processes[i].entry.pid, std::move(*name)});
  }
  return apps;
}

std::expected<std::vector<ForbiddenApp>, std::string> list_forbidden_apps(const ProcessSource& source) {
  const auto snapshot = source.enumerate();
  if (!snapshot) return std::unexpected(snapshot.error());
  const auto processes = examine_processes(snapshot->entries);
  const auto labels = source.signer_labels(processes);
  return collect_forbidden_apps(processes, labels);
}

std::expected<CloseForbiddenAppsResult, std::string> close_forbidden_apps(const ProcessSource& source) {
  const auto found = list_forbidden_apps(source);
  if (!found) return std::unexpected(found.error());
  std::vector<std::string> killed;
  for (const ForbiddenApp& app : *found) {
    const std::string which = app.name + " (pid " + std::to_string(app.pid) + ")";
    // A failed termination is logged and skipped: the other processes are still tried and the call
    // does not fail.
    if (const auto ended = source.terminate(app.pid)) {
      eprint_line("[lockdown] app interdite fermée: " + which);
      killed.push_back(app.name);
    } else {
      eprint_line("[lockdown] échec fermeture " + which + ": " + ended.error());
    }
  }
  // Enumerates again right away, so a process still exiting may be reported as remaining; an error
  // here discards the kill list too.
  const auto after = list_forbidden_apps(source);
  if (!after) return std::unexpected(after.error());
  std::vector<std::string> remaining;
  for (const ForbiddenApp& app : *after) remaining.push_back(app.name);
  return CloseForbiddenAppsResult{sorted_unique(std::move(killed)), sorted_unique(std::move(remaining))};
}

std::expected<ScanSnapshot, std::string> scan_snapshot(const ProcessSource& source) {
  const auto snapshot = source.enumerate();
  if (!snapshot) return std::unexpected(snapshot.error());
  const auto processes = examine_processes(snapshot->entries);
  // A name match on any process beats every signer label, even the label of an earlier process.
  auto forbidden = first_match(processes, FORBIDDEN_APP_NAMES);
  if (!forbidden) {
    // Reading signatures is slow: only when no name gave the process away.
    const auto labels = source.signer_labels(processes);
    const auto label = std::ranges::find_if(labels, [](const auto& l) { return l.has_value(); });
    if (label != labels.end()) forbidden = *label;
  }
  // The capture-tool search is independent of the forbidden search and never uses signer labels.
  return ScanSnapshot{std::move(forbidden), first_match(processes, CAPTURE_TOOL_NAMES), snapshot->unreadable};
}

shell::OrderedJson serialize_forbidden_app(const ForbiddenApp& app) {
  return shell::OrderedJson{{"pid", app.pid}, {"name", app.name}};
}

shell::OrderedJson serialize_forbidden_apps(std::span<const ForbiddenApp> apps) {
  auto list = shell::OrderedJson::array();
  for (const ForbiddenApp& app : apps) list.push_back(serialize_forbidden_app(app));
  return list;
}

shell::OrderedJson serialize_close_forbidden_apps_result(const CloseForbiddenAppsResult& result) {
  return shell::OrderedJson{{"killed", result.killed}, {"remaining", result.remaining}};
}

}  // namespace vovodive
