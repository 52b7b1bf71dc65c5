#pragma once
// Keeping the exam window out of screen captures and recordings.
#include <expected>
#include <string>

#include "shell/shell.h"

namespace vovodive {

// Excludes the window and every window inside it from screen captures, or allows them again.
// The error is the system's text; the exclusion of child windows is best effort.
std::expected<void, std::string> set_capture_excluded(const shell::Window& window, bool excluded);

}  // namespace vovodive
