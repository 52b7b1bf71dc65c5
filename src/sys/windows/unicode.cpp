#include "sys/unicode.h"

#include <windows.h>

#include <utility>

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

// The system's character types cover controls, blanks and unassigned characters; the format
// characters and the separators it counts as printable are listed here (they are few and fixed).
bool shows_itself(char32_t c) {
  if (c == ' ') return true;
  constexpr std::pair<char32_t, char32_t> hidden[] = {
      {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
      {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200F},
      {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000}, {0xD800, 0xF8FF},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF}};
  for (const auto& [first, last] : hidden)
    if (c >= first && c <= last) return false;
  if (c > 0xFFFF) return true;
  const wchar_t unit = static_cast<wchar_t>(c);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &unit, 1, &type)) return true;
  return (type & C1_DEFINED) && !(type & C1_CNTRL) && !(type & C1_SPACE);
}

}  // namespace vovodive::sys
