#pragma once
// The crash guard: a marker file that lives while an exam runs, so that a later start can give
// the desktop back (taskbar, sound) when the exam's process died, and the fatal-error hook that
// gives them back at once when the main thread fails during an exam.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/processes.h"
#include "util/fatal.h"
#include "vovodive/audio_mute.h"

namespace vovodive {

// Writes the marker with this process's id and the captured audio state, unless another instance
// that still runs holds it; failures are logged.
void write_exam_marker();

// Deletes the marker when this process wrote it (it names this process, which started no later
// than it was written), or a link (which is nobody's); leaves any other alone. Every failure is
// ignored.
void delete_exam_marker();

// The line of a release or a start-up that keeps the marker because the sound is not back.
inline constexpr std::string_view MARKER_KEPT_FOR_SOUND =
    "[crash_guard] marqueur laissé en place: le son n'a pas pu être rendu";

// A release's last step: the marker goes with the exam, unless the sound could not be given
// back, so that the next start gives it back.
void release_exam_marker(bool sound_restored);

// The entry's first change of the desktop (the kiosk), made with the marker already in place and
// holding the sound's state as found, so that a kill at any moment leaves what the next start
// needs. A marker that an earlier exam left because its sound could not be given back
// (owed_sound) gives that state instead: the output is off by that exam's own mute. A change that
// fails takes the marker back (withdraw_exam_marker), unless it still owes a sound.
std::expected<void, std::string> change_desktop_under_marker(
    const std::function<std::expected<void, std::string>()>& change);

// An entry that failed takes its marker back, unless an exam of this process runs on it (a
// racing entry that won): left behind, it would have a later start unmute a sound that the user
// may have turned off since.
void withdraw_exam_marker();

// At start-up: restores the desktop after an interrupted exam whose process is gone, for the
// marker in its folder and for one that an earlier version left in the user's temporary folder.
void recover_interrupted_exam();

// The value after `key` on the first trimmed line of the marker text that starts with it.
std::optional<std::string> marker_value(std::string_view text, std::string_view key);

// A marker's process id: ASCII digits after at most one "+", within 32 bits; nothing otherwise.
std::optional<std::uint32_t> marker_pid(std::string_view value);

// "pid={}\naudio_initial={}\n".
std::string exam_marker_content(std::uint32_t pid, AudioInitialState audio);

// The process that a marker's text names; nothing when its "pid=" value is missing or invalid.
std::optional<std::uint32_t> marker_owner(std::string_view text);

// A marker as read: its text, and when it was last written (nothing when the system would not
// say).
struct MarkerFile {
  std::string text;
  std::optional<std::chrono::system_clock::time_point> written;
};

// When a process started; nothing when the system will not say (sys::process_start_time).
using ProcessStartTime = std::function<std::optional<std::chrono::system_clock::time_point>(std::uint32_t pid)>;

// Whether the marker's process is another instance that runs and that can have written it: it
// started no later than the marker was last written, give or take a second for start times kept
// to the clock tick after a boot time in whole seconds. A process that took the id after the
// marker was written (after a reboot, above all) is not its instance. A start or write time that
// cannot be read counts as no later, as a process that the system will not tell about counts as
// running. No system call for an id that cannot be one (none, 0, this process's own).
bool recorded_instance_alive(const MarkerFile& marker, const ProcessStartTime& start_time = sys::process_start_time);

// The audio state that a marker still owes when no other running instance holds it: "unmuted" or
// "unknown", which an exit or a start whose unmute failed has left behind. Nothing for "muted"
// and for any other word.
std::optional<AudioInitialState> owed_sound(const MarkerFile& marker);

// The marker at `path` when there is one of ours to read: a file of the user's own, in UTF-8.
std::optional<MarkerFile> read_marker(const std::filesystem::path& path);

// The marker in the program's lasting folder (sys::lasting_state_folder); nothing when there is
// no folder at all.
std::optional<std::filesystem::path> exam_marker_path();

// Where the start-up looks: the marker's path, then the user's temporary folder where earlier
// versions wrote it, when that is another place.
std::vector<std::filesystem::path> exam_marker_paths_to_recover();

// Puts the exam's fatal-error steps in front of the fatal-error hook in place.
void install_exam_panic_hook();

// On the thread "main" during an exam: shows the taskbar and stops the mute net. Then, on every
// thread and in every mode, hands the report on to the previous hook.
void exam_panic_hook(const fatal::Hook& previous, const fatal::Report& report);

}  // namespace vovodive
