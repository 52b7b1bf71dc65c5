/*
 * Formats Windows errors as text: the message for an HRESULT, trimmed of trailing Unicode white
 * space, then the code in hexadecimal. win32_error_text first maps a Win32 code to an HRESULT, and
 * the message lookup is passed in, so the formatting runs without the system.
 */
#include "sys/win_error.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>


namespace vovodive::sys {
namespace {

// The Unicode White_Space code points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// The last UTF-8 sequence of a non-empty text: its code point (0xFFFD when malformed) and length.
std::pair<char32_t, std::size_t> last_code_point(std::string_view text) {
  // Walks back over at most three continuation bytes to reach the lead of the last sequence.
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) {
    --start;
  }
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = text.size() - start;
  const std::size_t expected = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  // A lead whose length disagrees with the bytes found yields U+FFFD, which is not white space, so
  // trimming stops there.
  if (expected != length) return {0xfffd, 1};
  if (length == 1) return {lead, 1};
  char32_t code_point = lead & (0x3f >> (length - 1));
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
  }
  return {code_point, length};
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const auto [code_point, length] = last_code_point(text);
    if (!is_white_space(code_point)) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace

std::uint32_t hresult_from_win32(std::uint32_t error) {
  // Zero and values with the top bit set come back unchanged; e.g. 5 becomes 0x80070005.
  if (static_cast<std::int32_t>(error) <= 0) return error;
  return (error & 0xffff) | 0x80070000u;
}

std::string hresult_hex(std::uint32_t hresult) {
  // Eleven characters hold "0x", eight digits and the terminator.
  std::array<char, 11> digits{};
  std::snprintf(digits.data(), digits.size(), "0x%08X", static_cast<unsigned>(hresult));
  return digits.data();
}

std::string hresult_error_text(std::uint32_t hresult, const SystemMessage& system_message) {
  const std::string raw = system_message(hresult);
  // Drops the line break that the message table ends its texts with, e.g. the "\r\n" after "Access
  // is denied.".
  const std::string_view message = trim_end(raw);
  if (message.empty()) return hresult_hex(hresult);
  return std::string(message) + " (" + hresult_hex(hresult) + ")";
}

std::string win32_error_text(std::uint32_t error, const SystemMessage& system_message) {
  return hresult_error_text(hresult_from_win32(error), system_message);
}


}  // namespace vovodive::sys
