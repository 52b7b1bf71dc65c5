#pragma once
// The crash guard: a marker file that lives while an exam runs, so that a later start can give
// the desktop back (taskbar, sound) when the exam's process died, and the fatal-error hook that
// gives them back at once when the main thread fails during an exam.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/fatal.h"
#include "vovodive/audio_mute.h"

namespace vovodive {

// Writes the marker with this process's id and the captured audio state; failures are logged.
void write_exam_marker();

// Deletes the marker; every failure is ignored.
void delete_exam_marker();

// At start-up: restores the desktop after an interrupted exam whose process is gone.
void recover_interrupted_exam();

// The value after `key` on the first trimmed line of the marker text that starts with it.
std::optional<std::string> marker_value(std::string_view text, std::string_view key);

// A marker's process id: ASCII digits after at most one "+", within 32 bits; nothing otherwise.
std::optional<std::uint32_t> marker_pid(std::string_view value);

// "pid={}\naudio_initial={}\n".
std::string exam_marker_content(std::uint32_t pid, AudioInitialState audio);

// The marker in the user's temporary folder; nothing when there is no such folder.
std::optional<std::filesystem::path> exam_marker_path();

// Puts the exam's fatal-error steps in front of the fatal-error hook in place.
void install_exam_panic_hook();

// On the thread "main" during an exam: shows the taskbar and stops the mute net. Then, on every
// thread and in every mode, hands the report on to the previous hook.
void exam_panic_hook(const fatal::Hook& previous, const fatal::Report& report);

}  // namespace vovodive
