#pragma once
// A top-level window of the test's own, destroyed at the end of the test.
#include <windows.h>

namespace vovodive::test {

class TopLevelWindow {
 public:
  TopLevelWindow(const wchar_t* title, bool shown)
      : window_(CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | (shown ? WS_VISIBLE : 0), 10, 10, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  TopLevelWindow(const TopLevelWindow&) = delete;
  TopLevelWindow& operator=(const TopLevelWindow&) = delete;
  ~TopLevelWindow() {
    if (window_) DestroyWindow(window_);
  }
  HWND handle() const { return window_; }

 private:
  HWND window_;
};

}  // namespace vovodive::test
