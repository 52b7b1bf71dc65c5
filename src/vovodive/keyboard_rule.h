#pragma once
// Which keyboard events the exam swallows, on every target: the Win32 hook applies the rule to the
// whole desktop, the X11 key filter to the keys that the exam window holds.
#include <cstdint>

#include "sys/keyboard_hook.h"
#include "vovodive/exam_mode.h"

namespace vovodive {

// Whether the hook swallows one keyboard event, given the hook code, the message, the event's
// virtual key and flags, and the exam mode. During an exam a key-down of Escape, Print Screen,
// a Windows key, F1 to F12 (F4 only without Alt, so that Alt+F4 still closes the window) or
// Tab with Alt is swallowed; nothing else ever is. It sits in the path of every keystroke of
// the desktop: no lock, no allocation, no call.
bool swallows_key(int code, std::uintptr_t message, std::uint32_t virtual_key, std::uint32_t flags,
                  ExamMode mode) noexcept;

}  // namespace vovodive
