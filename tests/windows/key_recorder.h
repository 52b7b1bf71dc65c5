#pragma once
// A window that writes down the keys it is given, for the keyboard hook's tests. It runs on a
// thread of the test itself or as a program of its own (`key_recorder.exe FILE`), so that the
// hook is seen in front of its own process's window and of another's. The file gets the line
// "window HWND" once the window is up, then the virtual key of each key-down, one line each.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vovodive::test {

inline void append_line(HANDLE file, const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Keys are taken here and never handed to the default procedure: no Alt+F4 closes the window and
// no Alt release enters a menu, whatever combination a test sends. WM_CLOSE ends the recorder.
inline LRESULT CALLBACK key_recorder_procedure(HWND window, UINT message, WPARAM key, LPARAM details) {
  switch (message) {
    case WM_CREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(details)->lpCreateParams));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      append_line(reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_USERDATA)), std::to_string(key));
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, key, details);
  }
}

// Shows the window and records until it is closed; 1 when the file or the window cannot be made.
inline int run_key_recorder(const std::filesystem::path& file_path) {
  const HANDLE file = CreateFileW(file_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = key_recorder_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VovodiveKeyRecorder";
  RegisterClassW(&window_class);  // already there for a second recorder of the same process
  const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"key recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      50, 50, 320, 200, nullptr, nullptr, window_class.hInstance, file);
  if (!window) {
    CloseHandle(file);
    return 1;
  }
  append_line(file, "window " + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  CloseHandle(file);
  return 0;
}

}  // namespace vovodive::test
