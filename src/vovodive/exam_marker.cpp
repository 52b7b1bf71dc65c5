#include <charconv>

#include "sys/folders.h"
#include "sys/processes.h"
#include "sys/user_files.h"
#include "util/log.h"
#include "vovodive/crash_guard.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive {
namespace {

constexpr std::string_view MARKER_NAME = "quorvexal-lockdown-exam.marker";

std::string_view audio_word(AudioInitialState audio) {
  switch (audio) {
    case AudioInitialState::unmuted: return "unmuted";
    case AudioInitialState::muted: return "muted";
    default: return "unknown";
  }
}

std::expected<void, std::string> replace_marker(const std::filesystem::path& path, std::string_view content) {
  if (auto link = sys::is_symbolic_link(path); link && *link)
    return std::unexpected(std::string{"le marqueur est un lien symbolique"});
  if (auto removed = sys::remove_file(path); !removed) return std::unexpected(removed.error());
  // Whatever stands at the path again by now makes the creation fail.
  return sys::create_new_file(path, content);
}

}  // namespace

std::optional<std::string> marker_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string trimmed = trim_white_space(line);
    if (trimmed.starts_with(key)) return trimmed.substr(key.size());
  }
  return std::nullopt;
}

std::optional<std::uint32_t> marker_pid(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (const char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return pid;
}

std::string exam_marker_content(std::uint32_t pid, AudioInitialState audio) {
  return "pid=" + std::to_string(pid) + "\naudio_initial=" + std::string{audio_word(audio)} + "\n";
}

std::optional<std::filesystem::path> exam_marker_path() {
  auto folder = sys::user_temp_folder();
  if (!folder || folder->empty()) return std::nullopt;
  return *folder / MARKER_NAME;
}

void write_exam_marker() {
  const auto path = exam_marker_path();
  if (!path) {
    eprint_line("[crash_guard] aucun dossier pour le marqueur");
    return;
  }
  const std::string content = exam_marker_content(sys::current_process_id(), audio_initial_state.load());
  if (auto written = replace_marker(*path, content); !written)
    eprint_line("[crash_guard] marqueur non écrit: " + written.error());
}

void delete_exam_marker() {
  if (const auto path = exam_marker_path()) (void)sys::remove_file(*path);
}

}  // namespace vovodive
