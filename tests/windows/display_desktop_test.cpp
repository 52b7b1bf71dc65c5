// The desktop as the program sees it: the monitor count, and capture exclusion on a real window.
#include <windows.h>

#include <gtest/gtest.h>

#include "sys/capture.h"
#include "sys/monitors.h"
#include "test_window.h"

namespace vovodive::sys {
namespace {

// The test display has one screen.
TEST(Monitors, CountIsTheDisplaysOneScreen) { EXPECT_EQ(monitor_count(), 1); }

// Wine has no capture exclusion: SetWindowDisplayAffinity always fails there with
// ERROR_NOT_ENOUGH_MEMORY (8), so what shows here is the failure path, with the system's code.
TEST(CaptureExclusion, FailureOnTheWindowIsReportedWithTheSystemsCode) {
  const test::TopLevelWindow window{L"capture test", true};
  ASSERT_NE(window.handle(), nullptr);
  // Destroyed with its parent.
  CreateWindowExW(0, L"STATIC", L"child", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, window.handle(), nullptr,
                  GetModuleHandleW(nullptr), nullptr);
  for (bool excluded : {true, false}) {
    const auto result = set_display_affinity(window.handle(), capture_affinity(excluded));
    ASSERT_FALSE(result) << "Wine has begun to exclude windows from captures";
    EXPECT_TRUE(result.error().ends_with("(0x80070008)")) << result.error();
  }
}

}  // namespace
}  // namespace vovodive::sys
