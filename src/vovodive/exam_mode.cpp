/*
 * Holds the process-wide mode, starting at setup, and the keyboard hook state; switch_exam_mode
 * writes the mode by compare-and-swap and wakes waiters only when the switch happened.
 */
#include "vovodive/exam_mode.h"

namespace vovodive {

std::atomic<ExamMode> exam_mode{ExamMode::setup};
std::atomic<std::uint8_t> keyboard_hook_state{0};

ExamMode switch_exam_mode(ExamMode from, ExamMode to) {
  ExamMode found = from;
  if (exam_mode.compare_exchange_strong(found, to)) exam_mode.notify_all();
  return found;
}

std::string_view exam_mode_name(ExamMode mode) {
  switch (mode) {
    case ExamMode::exam: return "exam";
    case ExamMode::post_exam: return "post_exam";
    case ExamMode::setup: break;
  }
  return "setup";
}

}  // namespace vovodive
