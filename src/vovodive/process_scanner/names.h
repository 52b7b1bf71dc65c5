#pragma once
// Recognising forbidden applications and screen-capture tools by the name of their executable.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/processes.h"

namespace vovodive {

// Tested in this order: the order decides which entry a process is reported under.
inline constexpr std::array<std::string_view, 28> FORBIDDEN_APP_NAMES = {
    "zoom",      "zoom.us",       "teams",         "ms-teams",          "msteams",
    "slack",     "discord",       "whatsapp",      "whatsapp.root",     "telegram",
    "obs",       "obs64",         "obs-studio",    "loom",              "teamviewer",
    "anydesk",   "rustdesk",      "parsec",        "vncviewer",         "screensharing",
    "quickassist", "remoting_host", "remoting_me2me_host", "chromeremotedesktophost",
    "chatgpt",   "claude",        "cursor",        "windsurf"};

inline constexpr std::array<std::string_view, 5> CAPTURE_TOOL_NAMES = {
    "screencaptureui", "screenshot", "quicktime player", "snippingtool", "screenclippinghost"};

// The non-empty pieces between '/' and '\' characters.
std::vector<std::string> split_path_components(std::string_view text);

// The names an executable path is known by, lower-cased: the stems of application bundles on
// the way ("name.app"), then the executable's own name without ".exe".
std::vector<std::string> candidate_names(std::string_view image_path);

// The first table entry found as a whole word (bounded by the text's ends or by anything but an
// ASCII letter or digit) in the first candidate that holds any.
std::optional<std::string> match_names(std::span<const std::string> candidates,
                                       std::span<const std::string_view> table);

std::optional<std::string> forbidden_name_match(const sys::ProcessEntry& entry);
std::optional<std::string> capture_tool_match(const sys::ProcessEntry& entry);

// A listed process as a scan compares it: its path lower-cased once per scan, for the names of
// both tables and for the signer pass's trusted folders.
struct ExaminedProcess {
  const sys::ProcessEntry& entry;
  std::string lowered_path;         // the whole image path, lower-cased, not trimmed
  std::vector<std::string> names;   // the path's candidate_names
};
// One for each process, in order; they refer to the processes, which must outlive them.
std::vector<ExaminedProcess> examine_processes(std::span<const sys::ProcessEntry> processes);

}  // namespace vovodive
