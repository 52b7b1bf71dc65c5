#include "sys/registry.h"

#include <windows.h>

#include <memory>
#include <type_traits>

#include "sys/utf16.h"

namespace vovodive::sys {

std::optional<std::string> read_machine_guid() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  struct Close {
    void operator()(HKEY open) const { RegCloseKey(open); }
  };
  std::unique_ptr<std::remove_pointer_t<HKEY>, Close> owned{key};
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  text.resize(bytes / sizeof(char16_t));
  // The stored value may or may not end with its terminator.
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf8_from_utf16(text);
}

}  // namespace vovodive::sys
