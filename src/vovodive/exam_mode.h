#pragma once
// The process-wide exam state. Only the exam session's transitions write it, each with one
// compare-and-swap; every other component only reads it.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace vovodive {

enum class ExamMode : std::uint8_t { setup = 0, exam = 1, post_exam = 2 };

extern std::atomic<ExamMode> exam_mode;

// Written only by the exam entry: 0 before the first entry, then 1 when the keyboard hook runs,
// 2 when it failed to start.
extern std::atomic<std::uint8_t> keyboard_hook_state;

// The one way the mode is written: a compare-and-swap from `from` to `to`. Answers the value
// found (equal to `from` when the switch happened). Threads waiting on the cell for a change
// are woken after a switch.
ExamMode switch_exam_mode(ExamMode from, ExamMode to);

// "setup", "exam", "post_exam".
std::string_view exam_mode_name(ExamMode mode);

}  // namespace vovodive
