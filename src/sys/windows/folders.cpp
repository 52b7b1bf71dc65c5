#include "sys/folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "sys/win_error.h"

namespace vovodive::sys {
namespace {

struct TaskMemFree {
  void operator()(wchar_t* memory) const { CoTaskMemFree(memory); }
};

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W, where the system has it, gives processes running as SYSTEM a folder of their
// own; older systems only know GetTempPathW.
GetTempPathFunction temp_path_function() {
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (FARPROC found = GetProcAddress(kernel, "GetTempPath2W"))
      return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(found));
  }
  return GetTempPathW;
}

}  // namespace

std::expected<std::filesystem::path, std::string> downloads_folder() {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &raw);
  // The buffer is ours to free whether the call succeeded or not.
  const std::unique_ptr<wchar_t, TaskMemFree> path{raw};
  if (FAILED(result) || path == nullptr)
    return std::unexpected("SHGetKnownFolderPath: " +
                           hresult_error_text(static_cast<std::uint32_t>(result), system_message));
  return std::filesystem::path{path.get()};
}

std::expected<std::filesystem::path, std::string> user_temp_folder() {
  const GetTempPathFunction get_temp_path = temp_path_function();
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::unexpected("GetTempPath: " + last_error_text());
    // A buffer too small is answered with the size needed, terminator included.
    if (length < buffer.size()) return std::filesystem::path{std::wstring{buffer.data(), length}};
    buffer.resize(length);
  }
}

std::expected<std::filesystem::path, std::string> lasting_state_folder(std::string_view, bool) {
  // Private to the user and kept across a logout and a reboot.
  return user_temp_folder();
}

}  // namespace vovodive::sys
