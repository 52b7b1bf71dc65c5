/*
 * Keeps a small marker file naming the process in exam and whether sound was unmuted before it, so
 * that a later start can give the desktop back after a crash. Entry goes through
 * change_desktop_under_marker, which writes the marker before the desktop changes. Leaving deletes
 * the marker only once sound is restored, and only if it names this process unless a symbolic link
 * stands there. A marker counts as another live instance's only when its pid runs, is not ours,
 * and started no later than the write time plus one second, so a reused pid is not mistaken for
 * the owner.
 */
#include <algorithm>
#include <charconv>

#include "sys/folders.h"
#include "sys/processes.h"
#include "sys/user_files.h"
#include "util/log.h"
#include "vovodive/crash_guard.h"
#include "vovodive/exam_mode.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive {
namespace {

constexpr std::string_view MARKER_NAME = "quorvexal-lockdown-exam.marker";
constexpr std::string_view STATE_FOLDER_NAME = "quorvexal-vovodive";

// Linux keeps a start time to the clock tick after a boot time in whole seconds.
constexpr auto START_TIME_MARGIN = std::chrono::seconds{1};

// Every state but unmuted and muted is written as "unknown", which owed_sound reads back as an
// unreadable sound.
std::string_view audio_word(AudioInitialState audio) {
  switch (audio) {
    case AudioInitialState::unmuted: return "unmuted";
    case AudioInitialState::muted: return "muted";
    default: return "unknown";
  }
}

// A failed check counts as no link.
bool is_link(const std::filesystem::path& path) {
  const auto link = sys::is_symbolic_link(path);
  return link && *link;
}

// An error or an empty folder gives no path, so the marker name is never used as a bare relative
// path.
std::optional<std::filesystem::path> marker_in(const std::expected<std::filesystem::path, std::string>& folder) {
  if (!folder || folder->empty()) return std::nullopt;
  return *folder / MARKER_NAME;
}

// With no write time, or no readable start time, the process is taken for the owner. Otherwise,
// for a marker written at second 100, a start at 100.8 counts as the owner and a start at 102 is a
// later process that reused the pid.
bool started_before(std::uint32_t pid, const MarkerFile& marker, const ProcessStartTime& start_time) {
  if (!marker.written) return true;
  const auto started = start_time(pid);
  return !started || *started <= *marker.written + START_TIME_MARGIN;
}

// Refuses to touch a symbolic link or the marker of an instance still in exam; an unreadable or
// non-UTF-8 marker counts as nobody's and is replaced.
std::expected<void, std::string> replace_marker(const std::filesystem::path& path, std::string_view content) {
  if (is_link(path)) return std::unexpected(std::string{"le marqueur est un lien symbolique"});
  // Its exam would lose the marker, and with it the desktop after a crash.
  if (const auto marker = read_marker(path); marker && recorded_instance_alive(*marker)) {
    // marker_owner has a value here, since recorded_instance_alive answers true only for a parsed
    // pid.
    return std::unexpected("le marqueur appartient à une autre instance en examen (pid " +
                           std::to_string(*marker_owner(marker->text)) + ")");
  }
  // Any removal error is returned as it is, and nothing is written.
  if (auto removed = sys::remove_file(path); !removed) return std::unexpected(removed.error());
  // Whatever stands at the path again by now makes the creation fail.
  return sys::create_new_file(path, content);
}

}  // namespace

// Reads line by line, drops a '\r' before each '\n', trims white space and answers what follows
// the key on the first line that starts with it: "  pid=42\r\n" with key "pid=" gives "42".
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

// One leading '+' is allowed, then digits only: "+17" gives 17, while "", "+", "-1" and "4x" give
// nothing, and a value beyond the uint32 range fails in from_chars.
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

// For pid 42 and a muted sound: "pid=42\naudio_initial=muted\n".
std::string exam_marker_content(std::uint32_t pid, AudioInitialState audio) {
  return "pid=" + std::to_string(pid) + "\naudio_initial=" + std::string{audio_word(audio)} + "\n";
}

std::optional<std::uint32_t> marker_owner(std::string_view text) {
  const auto value = marker_value(text, "pid=");
  return value ? marker_pid(*value) : std::nullopt;
}

bool recorded_instance_alive(const MarkerFile& marker, const ProcessStartTime& start_time) {
  const auto pid = marker_owner(marker.text);
  // A missing pid, pid 0 and this process's own pid never count as another instance.
  if (!pid || *pid == 0 || *pid == sys::current_process_id()) return false;
  return sys::process_alive(*pid) && started_before(*pid, marker, start_time);
}

// Nothing is owed while the recorded instance is still alive in its exam; "unknown" is owed as
// unreadable, while "muted", a missing word or any other word owes nothing.
std::optional<AudioInitialState> owed_sound(const MarkerFile& marker) {
  if (recorded_instance_alive(marker)) return std::nullopt;
  const auto audio = marker_value(marker.text, "audio_initial=");
  if (audio == "unmuted") return AudioInitialState::unmuted;
  if (audio == "unknown") return AudioInitialState::unreadable;
  return std::nullopt;
}

// The write time is read after the text and may be absent, which started_before treats as
// ownership.
std::optional<MarkerFile> read_marker(const std::filesystem::path& path) {
  auto text = sys::read_own_file(path);
  if (!text || !valid_utf8(*text)) return std::nullopt;
  return MarkerFile{std::move(*text), sys::last_write_time(path)};
}

std::optional<std::filesystem::path> exam_marker_path() {
  return marker_in(sys::lasting_state_folder(STATE_FOLDER_NAME, false));
}

// The lasting state folder first, without creating it, then the user temp folder unless it gives
// the same path.
std::vector<std::filesystem::path> exam_marker_paths_to_recover() {
  std::vector<std::filesystem::path> paths;
  if (auto path = exam_marker_path()) paths.push_back(std::move(*path));
  if (auto earlier = marker_in(sys::user_temp_folder()); earlier && std::ranges::find(paths, *earlier) == paths.end())
    paths.push_back(std::move(*earlier));
  return paths;
}

// The state folder is created if needed; every failure is only logged, so the entry goes on
// without a marker.
void write_exam_marker() {
  const auto path = marker_in(sys::lasting_state_folder(STATE_FOLDER_NAME, true));
  if (!path) {
    eprint_line("[crash_guard] aucun dossier pour le marqueur");
    return;
  }
  const std::string content = exam_marker_content(sys::current_process_id(), audio_initial_state.load());
  if (auto written = replace_marker(*path, content); !written)
    eprint_line("[crash_guard] marqueur non écrit: " + written.error());
}

void delete_exam_marker() {
  const auto path = exam_marker_path();
  if (!path) return;
  if (!is_link(*path)) {
    const auto marker = read_marker(*path);
    const std::uint32_t own = sys::current_process_id();
    // A marker naming our pid but written before we started belongs to an earlier process with the
    // same pid, and is left.
    if (!marker || marker_owner(marker->text) != own || !started_before(own, *marker, sys::process_start_time)) return;
  }
  (void)sys::remove_file(*path);
}

// A kept marker still says which sound the next start owes.
void release_exam_marker(bool sound_restored) {
  if (!sound_restored) {
    eprint_line(MARKER_KEPT_FOR_SOUND);
    return;
  }
  delete_exam_marker();
}

std::expected<void, std::string> change_desktop_under_marker(
    const std::function<std::expected<void, std::string>()>& change) {
  // A sound that an earlier exam's marker still owes was taken before that exam's mute, which is
  // what the output shows now.
  const auto path = exam_marker_path();
  // A sound owed by an earlier exam's marker is carried into the new marker rather than lost.
  const auto earlier = path ? read_marker(*path) : std::nullopt;
  const auto owed = earlier ? owed_sound(*earlier) : std::nullopt;
  if (owed) audio_initial_state.store(*owed);
  // Otherwise read before anything is muted, so that the marker never says "unknown" for a known
  // sound.
  capture_audio_initial_state();
  write_exam_marker();
  auto changed = change();
  // A failed change removes the new marker unless it carries an owed sound, which must outlive
  // this failure; withdraw_exam_marker also leaves it in exam mode.
  if (!changed && !owed) withdraw_exam_marker();
  return changed;
}

void withdraw_exam_marker() {
  // In exam the marker belongs to the running exam and is kept.
  if (exam_mode.load() != ExamMode::exam) delete_exam_marker();
}

}  // namespace vovodive
