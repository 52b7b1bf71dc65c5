#pragma once
// The desktop's keyboard hook: the rule that says which keyboard events it swallows, shared by
// every target, and the Win32 low-level hook that applies it to the whole desktop. On X11 the
// shell applies the same rule to the keys that the exam window holds.
#include <cstdint>

#ifdef _WIN32
#include <expected>
#include <string>
#endif

#include "vovodive/exam_mode.h"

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

// Whether the hook swallows one keyboard event, given the hook code, the message, the event's
// virtual key and flags, and the exam mode. During an exam a key-down of Escape, Print Screen,
// a Windows key, F1 to F12 (F4 only without Alt, so that Alt+F4 still closes the window) or
// Tab with Alt is swallowed; nothing else ever is. It sits in the path of every keystroke of
// the desktop: no lock, no allocation, no call.
bool swallows_key(int code, std::uintptr_t message, std::uint32_t virtual_key, std::uint32_t flags,
                  ExamMode mode) noexcept;

#ifdef _WIN32
// Installs the low-level keyboard hook for every thread of the desktop, called on the calling
// thread, which must then run its message loop. The hook's handle, or the error text:
// "SetWindowsHookExA failed: " and the system's error.
std::expected<std::uintptr_t, std::string> install_keyboard_hook();
// Runs the calling thread's message loop until GetMessageA answers 0 or -1.
void run_message_loop();
// Removes the hook; a failure is ignored.
void remove_keyboard_hook(std::uintptr_t hook);
#endif

}  // namespace vovodive::sys
