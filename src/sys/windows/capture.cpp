#include "sys/capture.h"

#include <windows.h>

#include "sys/win_error.h"

namespace vovodive::sys {
namespace {

// Called for each child window; always goes on so that one refusing child spares no other.
BOOL CALLBACK exclude_child_from_capture(HWND child, LPARAM affinity) {
  if (!SetWindowDisplayAffinity(child, static_cast<DWORD>(affinity))) {
    (void)GetLastError();
  }
  return TRUE;
}

}  // namespace

std::expected<void, std::string> set_display_affinity(void* window, std::uint32_t affinity) {
  const auto top = static_cast<HWND>(window);
  if (!SetWindowDisplayAffinity(top, affinity)) return std::unexpected(last_error_text());
  EnumChildWindows(top, exclude_child_from_capture, static_cast<LPARAM>(affinity));
  return {};
}

}  // namespace vovodive::sys
