#pragma once
// A kernel handle owned for one scope.
#include <windows.h>

namespace vovodive::sys {

struct Handle {
  HANDLE handle;
  explicit Handle(HANDLE opened) : handle(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle);  // a failure to close changes nothing for the caller
  }
  bool valid() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
};

}  // namespace vovodive::sys
