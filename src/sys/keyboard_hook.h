#pragma once
// The desktop's keyboard hook: the terms in which keyboard events are described on every target,
// and the Win32 low-level hook that applies a rule to every keyboard event of the desktop.
#include <cstdint>

#ifdef _WIN32
#include <expected>
#include <string>
#endif

namespace vovodive::sys {

// The numbers of a low-level keyboard event as Windows gives them to the hook. Other targets
// describe their keys in the same terms.
inline constexpr int HOOK_ACTION = 0;  // HC_ACTION
inline constexpr std::uintptr_t KEY_DOWN = 0x0100;  // WM_KEYDOWN
inline constexpr std::uintptr_t KEY_UP = 0x0101;  // WM_KEYUP
inline constexpr std::uintptr_t SYS_KEY_DOWN = 0x0104;  // WM_SYSKEYDOWN: a key-down while Alt is held
inline constexpr std::uintptr_t SYS_KEY_UP = 0x0105;  // WM_SYSKEYUP
inline constexpr std::uint32_t ALT_DOWN = 0x20;  // LLKHF_ALTDOWN in the event's flags

// Virtual-key codes.
inline constexpr std::uint32_t VK_TAB_KEY = 0x09;
inline constexpr std::uint32_t VK_ESCAPE_KEY = 0x1B;
inline constexpr std::uint32_t VK_PRINT_SCREEN = 0x2C;  // VK_SNAPSHOT
inline constexpr std::uint32_t VK_LEFT_WINDOWS = 0x5B;
inline constexpr std::uint32_t VK_RIGHT_WINDOWS = 0x5C;
inline constexpr std::uint32_t VK_F1_KEY = 0x70;  // F1 to F24 follow each other
inline constexpr std::uint32_t VK_F4_KEY = 0x73;
inline constexpr std::uint32_t VK_F12_KEY = 0x7B;
inline constexpr std::uint32_t VK_F24_KEY = 0x87;

// The hook's question for each keyboard event: whether to swallow it, from the hook code, the
// message, the event's virtual key and flags. It runs in the path of every keystroke of the
// desktop.
using KeyRule = bool (*)(int code, std::uintptr_t message, std::uint32_t virtual_key, std::uint32_t flags) noexcept;

#ifdef _WIN32
// Installs the low-level keyboard hook for every thread of the desktop, called on the calling
// thread, which must then run its message loop; the events that the rule answers true for are
// swallowed. The hook's handle, or the error text:
// "SetWindowsHookExA failed: " and the system's error.
std::expected<std::uintptr_t, std::string> install_keyboard_hook(KeyRule swallows);
// Runs the calling thread's message loop until GetMessageA answers 0 or -1.
void run_message_loop();
// Removes the hook; a failure is ignored.
void remove_keyboard_hook(std::uintptr_t hook);
#endif

}  // namespace vovodive::sys
