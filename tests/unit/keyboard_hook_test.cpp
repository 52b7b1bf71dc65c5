#include "vovodive/keyboard_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>

#include "sys/keyboard_hook.h"
#include "vovodive/exam_mode.h"
#include "vovodive/keyboard_rule.h"

namespace {

using vovodive::ExamMode;
using vovodive::swallows_key;
using namespace vovodive::sys;

constexpr std::uint32_t VK_A = 0x41;
constexpr std::uint32_t VK_F5 = 0x74;
constexpr std::uint32_t VK_F13 = 0x7C;
constexpr std::uint32_t NO_FLAGS = 0;
// What the low-level hook gets with Alt+Tab: the key as a system key, the Alt flag set.
constexpr std::uintptr_t ALT_MESSAGE = SYS_KEY_DOWN;

TEST(SwallowsKey, FollowsTheTableOfSwallowedKeys) {
  const struct {
    const char* what;
    ExamMode mode;
    int code;
    std::uintptr_t message;
    std::uint32_t key;
    std::uint32_t flags;
    bool swallowed;
  } cases[] = {
      {"Escape", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_ESCAPE_KEY, NO_FLAGS, true},
      {"Print Screen", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_PRINT_SCREEN, NO_FLAGS, true},
      {"left Windows key", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_LEFT_WINDOWS, NO_FLAGS, true},
      {"right Windows key", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_RIGHT_WINDOWS, NO_FLAGS, true},
      {"its key-up", ExamMode::exam, HOOK_ACTION, KEY_UP, VK_LEFT_WINDOWS, NO_FLAGS, false},
      {"F1", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F1_KEY, NO_FLAGS, true},
      {"F5", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F5, NO_FLAGS, true},
      {"F5 key-up", ExamMode::exam, HOOK_ACTION, KEY_UP, VK_F5, NO_FLAGS, false},
      {"F12", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F12_KEY, NO_FLAGS, true},
      {"Alt+F12", ExamMode::exam, HOOK_ACTION, ALT_MESSAGE, VK_F12_KEY, ALT_DOWN, true},
      {"F13", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F13, NO_FLAGS, false},
      {"F24", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F24_KEY, NO_FLAGS, false},
      {"F4", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F4_KEY, NO_FLAGS, true},
      // Ctrl and Shift leave the flags alone: only Alt counts.
      {"Ctrl+F4", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F4_KEY, NO_FLAGS, true},
      {"Shift+F4", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_F4_KEY, NO_FLAGS, true},
      {"Alt+F4", ExamMode::exam, HOOK_ACTION, ALT_MESSAGE, VK_F4_KEY, ALT_DOWN, false},
      {"Alt+F4 up", ExamMode::exam, HOOK_ACTION, SYS_KEY_UP, VK_F4_KEY, ALT_DOWN, false},
      {"Tab", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_TAB_KEY, NO_FLAGS, false},
      {"Alt+Tab", ExamMode::exam, HOOK_ACTION, ALT_MESSAGE, VK_TAB_KEY, ALT_DOWN, true},
      {"Alt+Tab key-up", ExamMode::exam, HOOK_ACTION, SYS_KEY_UP, VK_TAB_KEY, ALT_DOWN, false},
      // Alt decides by the flag, not by the kind of message.
      {"Tab as a system key without Alt", ExamMode::exam, HOOK_ACTION, SYS_KEY_DOWN, VK_TAB_KEY, NO_FLAGS, false},
      {"Tab with Alt as a plain key-down", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_TAB_KEY, ALT_DOWN, true},
      // Ctrl+Esc and Alt+Esc go through their Escape key-down.
      {"Ctrl+Esc", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_ESCAPE_KEY, NO_FLAGS, true},
      {"Alt+Esc", ExamMode::exam, HOOK_ACTION, ALT_MESSAGE, VK_ESCAPE_KEY, ALT_DOWN, true},
      {"a letter", ExamMode::exam, HOOK_ACTION, KEY_DOWN, VK_A, NO_FLAGS, false},
      {"Alt+a", ExamMode::exam, HOOK_ACTION, ALT_MESSAGE, VK_A, ALT_DOWN, false},
      {"a hook code other than HC_ACTION", ExamMode::exam, 3, KEY_DOWN, VK_ESCAPE_KEY, NO_FLAGS, false},
      {"a negative hook code", ExamMode::exam, -1, KEY_DOWN, VK_ESCAPE_KEY, NO_FLAGS, false},
      {"another message", ExamMode::exam, HOOK_ACTION, 0x0102, VK_ESCAPE_KEY, NO_FLAGS, false},
      {"Escape in setup", ExamMode::setup, HOOK_ACTION, KEY_DOWN, VK_ESCAPE_KEY, NO_FLAGS, false},
      {"Escape after the exam", ExamMode::post_exam, HOOK_ACTION, KEY_DOWN, VK_ESCAPE_KEY, NO_FLAGS, false},
      {"Windows key in setup", ExamMode::setup, HOOK_ACTION, KEY_DOWN, VK_LEFT_WINDOWS, NO_FLAGS, false},
      {"F5 after the exam", ExamMode::post_exam, HOOK_ACTION, KEY_DOWN, VK_F5, NO_FLAGS, false},
      {"Alt+Tab after the exam", ExamMode::post_exam, HOOK_ACTION, ALT_MESSAGE, VK_TAB_KEY, ALT_DOWN, false},
      {"Print Screen in setup", ExamMode::setup, HOOK_ACTION, KEY_DOWN, VK_PRINT_SCREEN, NO_FLAGS, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(swallows_key(c.code, c.message, c.key, c.flags, c.mode), c.swallowed) << c.what;
}

TEST(SwallowsKey, SwallowsNoOtherKeyDownInTheExam) {
  const std::uint32_t swallowed[] = {VK_TAB_KEY, VK_ESCAPE_KEY, VK_PRINT_SCREEN, VK_LEFT_WINDOWS, VK_RIGHT_WINDOWS};
  for (std::uint32_t key = 0; key <= 0xFF; ++key) {
    if (std::ranges::find(swallowed, key) != std::end(swallowed) || (key >= VK_F1_KEY && key <= VK_F12_KEY))
      continue;
    EXPECT_FALSE(swallows_key(HOOK_ACTION, KEY_DOWN, key, NO_FLAGS, ExamMode::exam)) << "virtual key " << key;
    EXPECT_FALSE(swallows_key(HOOK_ACTION, SYS_KEY_DOWN, key, ALT_DOWN, ExamMode::exam)) << "Alt and virtual key " << key;
  }
}

// A failed start leaves no hook, so the next entry tries again; an installed hook is not
// installed twice. On X11 an installed filter still answers by the hold of the keyboard, which
// needs the window "main".
#ifndef _WIN32
// Without a window "main" the X11 key filter has nothing to guard (a Win32 hook needs no window).
TEST(StartKeyboardHook, TriesAgainAfterAFailureAndAnswersAtOnceOnceInstalled) {
  ASSERT_EQ(vovodive::keyboard_hook_handle.load(), 0u);
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vovodive::start_keyboard_hook(shell::AppHandle{}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[keyboard] key filter failed: no window \"main\"\n");
    EXPECT_EQ(vovodive::keyboard_hook_handle.load(), 0u);
  }

  vovodive::keyboard_hook_handle.store(0x1234);
  testing::internal::CaptureStderr();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(vovodive::start_keyboard_hook(shell::AppHandle{})) << "no window to hold the keyboard";
  // The dropped hold request ends the wait: the 2 s are not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds{2000});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(vovodive::keyboard_hook_handle.load(), 0x1234u) << "no second thread, nothing removed";
  vovodive::keyboard_hook_handle.store(0);
}
#endif

}  // namespace
