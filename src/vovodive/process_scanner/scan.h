#pragma once
// What the scanner finds: the page's two commands (list and close the forbidden applications)
// and the background loop's scan.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "shell/shell.h"
#include "sys/processes.h"
#include "vovodive/process_scanner/names.h"

namespace vovodive {

struct ForbiddenApp {
  std::uint32_t pid = 0;
  std::string name;  // a forbidden name, or a signer label "authority:..."
};

struct CloseForbiddenAppsResult {
  std::vector<std::string> killed;     // sorted, no duplicates
  std::vector<std::string> remaining;  // found right after the terminations; sorted, no duplicates
};

struct ScanSnapshot {
  std::optional<std::string> forbidden;  // the first forbidden process's name
  std::optional<std::string> capture;    // the first capture tool
  std::uint32_t unreadable = 0;
};

// The system as the scanner sees it; tests stand in for it.
struct ProcessSource {
  std::function<std::expected<sys::ProcessSnapshot, std::string>()> enumerate;
  std::function<std::vector<std::optional<std::string>>(std::span<const ExaminedProcess>)> signer_labels;
  std::function<std::expected<void, std::string>(std::uint32_t pid)> terminate;
};
const ProcessSource& system_process_source();

// Each process at most once: under its name match when it has one, else under its signer label.
std::vector<ForbiddenApp> collect_forbidden_apps(std::span<const ExaminedProcess> processes,
                                                 std::span<const std::optional<std::string>> labels);

std::expected<std::vector<ForbiddenApp>, std::string> list_forbidden_apps(
    const ProcessSource& source = system_process_source());
// Terminates every listed process, then lists again at once, without waiting for them to exit.
std::expected<CloseForbiddenAppsResult, std::string> close_forbidden_apps(
    const ProcessSource& source = system_process_source());
// Signers are read only when no process matched by name.
std::expected<ScanSnapshot, std::string> scan_snapshot(const ProcessSource& source = system_process_source());

shell::OrderedJson serialize_forbidden_app(const ForbiddenApp& app);
shell::OrderedJson serialize_forbidden_apps(std::span<const ForbiddenApp> apps);
shell::OrderedJson serialize_close_forbidden_apps_result(const CloseForbiddenAppsResult& result);

}  // namespace vovodive
