/*
 * Turns the exam window into a kiosk and back. Engage drops frame, resizing and taskbar entry
 * without checking, fails only when full screen or on-top fails, then forces the window forward
 * and hides the taskbar. Release shows the taskbar and leaves on-top and full screen at once,
 * logging failures, then a detached task restores the rest after 750 ms.
 */
#include "vovodive/kiosk/kiosk.h"

#include <chrono>
#include <variant>

#include "shell/runtime.h"
#include "sys/foreground.h"
#include "util/log.h"
#include "vovodive/kiosk/taskbar.h"

namespace vovodive {
namespace {

// Only a Win32 window can be brought forward this way; any other handle is logged.
void force_foreground(const shell::Window& window) {
  const auto handle = shell::native_handle(window);
#ifdef _WIN32
  if (const auto* win32 = handle ? std::get_if<shell::Win32Handle>(&*handle) : nullptr) {
    sys::bring_to_foreground(win32->hwnd);
    return;
  }
#endif
  eprint_line("[kiosk] force_foreground: hwnd indisponible");
}

void log_failure(const shell::Result& result, std::string_view what) {
  if (!result) eprint_line("[kiosk] release: " + std::string{what} + " failed: " + result.error());
}

}  // namespace

std::expected<void, std::string> kiosk_engage(const shell::Window& window) {
  (void)shell::set_decorations(window, false);
  (void)shell::set_resizable(window, false);
  (void)shell::set_skip_taskbar(window, true);
  // A failure returns before the taskbar is hidden, leaving the frame and taskbar entry already
  // removed.
  if (auto result = shell::set_fullscreen(window, true); !result) return result;
  if (auto result = shell::set_always_on_top(window, true); !result) return result;
  force_foreground(window);
  hide_taskbar();
  return {};
}

void kiosk_release(const shell::Window& window) {
  show_taskbar();
  log_failure(shell::set_always_on_top(window, false), "set_always_on_top(false)");
  log_failure(shell::set_fullscreen(window, false), "set_fullscreen(false)");
  shell::runtime::spawn_detached(kiosk_release_task(window));
}

// Looks at nothing that happened in the meantime: a release always gives the window back.
asio::awaitable<void> kiosk_release_task(shell::Window window) {
  co_await shell::runtime::sleep(std::chrono::milliseconds{750});
  log_failure(shell::set_decorations(window, true), "set_decorations(true)");
  log_failure(shell::set_resizable(window, true), "set_resizable(true)");
  log_failure(shell::set_skip_taskbar(window, false), "set_skip_taskbar(false)");
  // Each restore step runs whether or not the one before failed; failures are only logged.
  log_failure(shell::set_size(window, 720.0, 540.0), "set_size");
  log_failure(shell::center(window), "center");
  log_failure(shell::set_focus(window), "set_focus");
}

}  // namespace vovodive
