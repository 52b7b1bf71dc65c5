#pragma once
// The crash guard: a marker file that lives while an exam runs, so that a later start can give
// the desktop back (taskbar, sound) when the exam's process died, and the fatal-error hook that
// gives them back at once when the main thread fails during an exam.
#include <optional>
#include <string>
#include <string_view>

namespace vovodive {

// Writes the marker with this process's id and the captured audio state; failures are logged.
void write_exam_marker();

// Deletes the marker; every failure is ignored.
void delete_exam_marker();

// At start-up: restores the desktop after an interrupted exam whose process is gone.
void recover_interrupted_exam();

// The value after `key` on the first trimmed line of the marker text that starts with it.
std::optional<std::string> marker_value(std::string_view text, std::string_view key);

// Puts the exam's fatal-error steps in front of the fatal-error hook in place.
void install_exam_panic_hook();

}  // namespace vovodive
