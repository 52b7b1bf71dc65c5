/*
 * Raises a window above all others as topmost, shows it, then asks to make it the foreground
 * window.
 */
#include "sys/foreground.h"

#include <windows.h>

namespace vovodive::sys {

void bring_to_foreground(void* hwnd) {
  const auto window = static_cast<HWND>(hwnd);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

}  // namespace vovodive::sys
