#pragma once
// The process-wide exam state. Only the exam session's transitions write it, each with one
// compare-and-swap; every other component only reads it.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace vovodive {

enum class ExamMode : std::uint8_t { setup = 0, exam = 1, post_exam = 2 };

extern std::atomic<ExamMode> exam_mode;

// "setup", "exam", "post_exam".
std::string_view exam_mode_name(ExamMode mode);

}  // namespace vovodive
