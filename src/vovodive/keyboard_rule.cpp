/*
 * Decides for each keyboard event whether it is swallowed: only key-downs with the action code,
 * only in exam, then by key and Alt flag.
 */
#include "vovodive/keyboard_rule.h"

namespace vovodive {

using namespace sys;

bool swallows_key(int code, std::uintptr_t message, std::uint32_t virtual_key, std::uint32_t flags,
                  ExamMode mode) noexcept {
  if (code != HOOK_ACTION) return false;
  if (message != KEY_DOWN && message != SYS_KEY_DOWN) return false;
  if (mode != ExamMode::exam) return false;
  const bool alt = (flags & ALT_DOWN) != 0;
  switch (virtual_key) {
    case VK_TAB_KEY: return alt;
    // F4 alone is swallowed; Alt+F4 passes to close the window.
    case VK_F4_KEY: return !alt;
    case VK_ESCAPE_KEY:
    case VK_PRINT_SCREEN:
    case VK_LEFT_WINDOWS:
    case VK_RIGHT_WINDOWS: return true;
    default: return virtual_key >= VK_F1_KEY && virtual_key <= VK_F12_KEY;
  }
}

}  // namespace vovodive
