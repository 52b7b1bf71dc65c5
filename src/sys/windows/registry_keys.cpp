#include "sys/registry_keys.h"

#include <windows.h>

#include <memory>
#include <type_traits>

#include "sys/utf16.h"

namespace vovodive::sys {
namespace {

struct CloseKey {
  void operator()(HKEY open) const { RegCloseKey(open); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, CloseKey>;

std::optional<std::wstring> wide_from_utf8(std::string_view text) {
  if (text.empty()) return std::wstring{};
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                          length) != length)
    return std::nullopt;
  return wide;
}

OwnedKey open_hklm(std::string_view path) {
  const auto subkey = wide_from_utf8(hklm_subkey(path));
  if (!subkey) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey->c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return OwnedKey{key};
}

bool is_text_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

bool hklm_key_exists(std::string_view path) { return open_hklm(path) != nullptr; }

std::optional<std::string> hklm_read_string(std::string_view path, std::string_view value_name) {
  const OwnedKey key = open_hklm(path);
  const auto name = wide_from_utf8(value_name);
  if (!key || !name) return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), name->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      !is_text_type(type))
    return std::nullopt;
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegQueryValueExW(key.get(), name->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
          ERROR_SUCCESS ||
      !is_text_type(type))
    return std::nullopt;
  text.resize(bytes / sizeof(char16_t));
  // The stored value may or may not end with its terminator.
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf8_from_utf16(text);
}

}  // namespace vovodive::sys
