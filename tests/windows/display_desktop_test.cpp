// The desktop as the program sees it: the monitor count, and capture exclusion on a real window.
#include <windows.h>

#include <gtest/gtest.h>

#include "sys/capture.h"
#include "sys/monitors.h"

namespace vovodive::sys {
namespace {

// A shown top-level window with one child, destroyed at the end of the test.
class RealWindow {
 public:
  RealWindow() {
    top_ = CreateWindowExW(0, L"STATIC", L"capture test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    if (top_)
      CreateWindowExW(0, L"STATIC", L"child", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, top_, nullptr,
                      GetModuleHandleW(nullptr), nullptr);
  }
  RealWindow(const RealWindow&) = delete;
  RealWindow& operator=(const RealWindow&) = delete;
  ~RealWindow() {
    if (top_) DestroyWindow(top_);
  }
  HWND handle() const { return top_; }

 private:
  HWND top_ = nullptr;
};

// The test display has one screen.
TEST(Monitors, CountIsTheDisplaysOneScreen) { EXPECT_EQ(monitor_count(), 1); }

// Wine has no capture exclusion: SetWindowDisplayAffinity always fails there with
// ERROR_NOT_ENOUGH_MEMORY (8), so what shows here is the failure path, with the system's code.
TEST(CaptureExclusion, FailureOnTheWindowIsReportedWithTheSystemsCode) {
  const RealWindow window;
  ASSERT_NE(window.handle(), nullptr);
  for (bool excluded : {true, false}) {
    const auto result = set_display_affinity(window.handle(), capture_affinity(excluded));
    ASSERT_FALSE(result) << "Wine has begun to exclude windows from captures";
    EXPECT_TRUE(result.error().ends_with("(0x80070008)")) << result.error();
  }
}

}  // namespace
}  // namespace vovodive::sys
