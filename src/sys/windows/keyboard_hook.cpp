#include "sys/keyboard_hook.h"

#include <windows.h>

#include "sys/win_error.h"

namespace vovodive::sys {
namespace {

// Set by the installing thread before the hook exists, read on that same thread by the hook.
KeyRule hook_rule = nullptr;

// Called on the hook's thread for every keyboard event of the desktop, while that thread waits
// in GetMessageA. The system drops a low-level hook that answers slowly: two fields, one byte
// of state, a comparison.
LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM event) {
  // The event is there to read only for HC_ACTION.
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    if (hook_rule(code, message, key->vkCode, key->flags)) return 1;
  }
  return CallNextHookEx(nullptr, code, message, event);
}

}  // namespace

std::expected<std::uintptr_t, std::string> install_keyboard_hook(KeyRule swallows) {
  hook_rule = swallows;
  // No module and thread 0: a low-level hook runs in the installing thread for the whole desktop.
  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0);
  if (!hook) return std::unexpected("SetWindowsHookExA failed: " + last_error_text());
  return reinterpret_cast<std::uintptr_t>(hook);
}

void run_message_loop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void remove_keyboard_hook(std::uintptr_t hook) { (void)UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook)); }

}  // namespace vovodive::sys
