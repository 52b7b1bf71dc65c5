// A window brought in front of every other, and the taskbar's windows hidden and shown again.
#include <windows.h>

#include <gtest/gtest.h>

#include "sys/foreground.h"
#include "sys/taskbar.h"
#include "test_support.h"
#include "test_window.h"

namespace vovodive::sys {
namespace {

bool top_most(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// A hidden window, while another is in front: shown, top-most and the foreground afterwards.
TEST(BringToForeground, ShowsTheWindowTopMostInFrontOfTheOneThere) {
  const test::TopLevelWindow front{L"in front so far", true};
  const test::TopLevelWindow window{L"brought forward", false};
  ASSERT_NE(front.handle(), nullptr);
  ASSERT_NE(window.handle(), nullptr);
  SetForegroundWindow(front.handle());
  ASSERT_TRUE(test::eventually([&] { return GetForegroundWindow() == front.handle(); }));
  ASSERT_FALSE(IsWindowVisible(window.handle()));
  ASSERT_FALSE(top_most(window.handle()));

  bring_to_foreground(window.handle());
  EXPECT_TRUE(IsWindowVisible(window.handle()));
  EXPECT_TRUE(top_most(window.handle()));
  EXPECT_FALSE(top_most(front.handle()));
  EXPECT_TRUE(test::eventually([&] { return GetForegroundWindow() == window.handle(); }));
}

// The tray window made by the desktop's shell (Wine's is never shown on its own) is hidden and
// shown again. Windows also has a top-level "Button" beside it, which is toggled the same way;
// Wine has none, so here the missing window is skipped.
TEST(TaskbarWindows, TheTrayIsHiddenAndShownAgain) {
  const HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  ASSERT_NE(tray, nullptr) << "no tray window on this desktop";
  ASSERT_EQ(FindWindowA("Button", nullptr), nullptr) << "Wine now has a top-level \"Button\": show its toggle here";
  const bool was_visible = IsWindowVisible(tray);

  show_taskbar_windows(false);
  EXPECT_FALSE(IsWindowVisible(tray));
  show_taskbar_windows(true);
  EXPECT_TRUE(IsWindowVisible(tray));
  show_taskbar_windows(false);
  EXPECT_FALSE(IsWindowVisible(tray));

  ShowWindow(tray, was_visible ? SW_SHOW : SW_HIDE);
}

}  // namespace
}  // namespace vovodive::sys
