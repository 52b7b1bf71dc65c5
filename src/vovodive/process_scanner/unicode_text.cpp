#include "vovodive/process_scanner/unicode_text.h"

#include <algorithm>
#include <array>

#include "sys/unicode.h"
#include "sys/utf16.h"
#include "util/ascii.h"

namespace vovodive {
namespace {

// The code points with the White_Space property; the set has been stable since Unicode 6.3.
constexpr std::array<char32_t, 25> WHITE_SPACE = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// A malformed sequence counts as a non-space character.
bool is_space(const std::optional<char32_t>& c) {
  return c && std::binary_search(WHITE_SPACE.begin(), WHITE_SPACE.end(), *c);
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, next] = sys::next_utf8(text, begin);
    if (!is_space(c)) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t offset = begin; offset < text.size();) {
    const auto [c, next] = sys::next_utf8(text, offset);
    if (!is_space(c)) end = next;
    offset = next;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lower_case(std::string_view text) {
  // For ASCII text the full mapping is the ASCII one; it spares most paths the system's conversions.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return ascii::lowered(text);
  return sys::lower_case(text);
}

bool valid_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto [c, next] = sys::next_utf8(text, offset);
    if (!c) return false;
    offset = next;
  }
  return true;
}

}  // namespace vovodive
