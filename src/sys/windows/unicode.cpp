#include "sys/unicode.h"

#include <windows.h>

#include "sys/utf16.h"

namespace vovodive::sys {
namespace {

constexpr char16_t CAPITAL_I_WITH_DOT = u'\u0130';

std::wstring wide(std::u16string_view text) { return {text.begin(), text.end()}; }
std::u16string narrow(std::wstring_view text) { return {text.begin(), text.end()}; }

// The system's simple lower-case mapping of a run of UTF-16.
std::u16string map_lower(std::u16string_view text) {
  if (text.empty()) return {};
  const std::wstring in = wide(text);
  const int size = static_cast<int>(in.size());
  const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), size, nullptr, 0,
                                   nullptr, nullptr, 0);
  if (needed <= 0) return std::u16string{text};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), size, out.data(),
                                    needed, nullptr, nullptr, 0);
  if (written <= 0) return std::u16string{text};
  out.resize(static_cast<std::size_t>(written));
  return narrow(out);
}

using IdnConversion = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);

// The converted name; empty when the system refuses it.
std::wstring convert_idn(IdnConversion convert, const std::wstring& in) {
  const int size = static_cast<int>(in.size());
  const int needed = convert(0, in.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  const int written = convert(0, in.data(), size, out.data(), needed);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace

std::string lower_case(std::string_view text) {
  // The system maps one unit to one unit; the one character whose full lower-case form is
  // longer (U+0130 to "i" and a combining dot above) is mapped here.
  const std::u16string in = utf16_from_utf8(text);
  std::u16string out;
  out.reserve(in.size());
  std::size_t start = 0;
  for (std::size_t dot; (dot = in.find(CAPITAL_I_WITH_DOT, start)) != std::u16string::npos; start = dot + 1) {
    out += map_lower(std::u16string_view{in}.substr(start, dot - start));
    out += u"i\u0307";
  }
  out += map_lower(std::u16string_view{in}.substr(start));
  return utf8_from_utf16(out);
}

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  const std::wstring ascii = convert_idn(IdnToAscii, wide(utf16_from_utf8(domain)));
  // The system takes labels already in their ASCII form as they are; decoding them back checks
  // that they are well-formed ones.
  if (ascii.empty() || convert_idn(IdnToUnicode, ascii).empty()) return std::unexpected("invalid international domain name");
  return utf8_from_utf16(narrow(ascii));
}

}  // namespace vovodive::sys
