/*
 * Sets or clears capture exclusion on a shell window by resolving its native handle. On Windows,
 * it changes the display affinity of the window's HWND. Elsewhere, and for a handle that is not
 * Win32, it answers an error rather than success.
 */
#include "vovodive/capture.h"

#include <variant>

#include "sys/capture.h"

namespace vovodive {

std::expected<void, std::string> set_capture_excluded(const shell::Window& window,
                                                      [[maybe_unused]] bool excluded) {
  const auto handle = shell::native_handle(window);
  if (!handle) return std::unexpected(handle.error());
#ifdef _WIN32
  // The handle is a variant, and only its Win32 alternative carries an HWND.
  if (const auto* win32 = std::get_if<shell::Win32Handle>(&*handle)) {
    return sys::set_display_affinity(win32->hwnd, sys::capture_affinity(excluded));
  }
  return std::unexpected(std::string("the window handle is not a Win32 window handle"));
#else
  // Saying yes here would let the page believe the window is hidden from recordings.
  return std::unexpected(std::string(
      "capture exclusion is not available on this system: X11 offers no way to keep a window "
      "out of screen captures"));
#endif
}

}  // namespace vovodive
