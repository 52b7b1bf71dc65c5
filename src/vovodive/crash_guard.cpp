// TEMPORARY stand-in on the integration base; replaced by the real crash guard.
#include "vovodive/crash_guard.h"

namespace vovodive {

void write_exam_marker() {}
void delete_exam_marker() {}
void recover_interrupted_exam() {}
std::optional<std::string> marker_value(std::string_view, std::string_view) { return std::nullopt; }
void install_exam_panic_hook() {}

}  // namespace vovodive
