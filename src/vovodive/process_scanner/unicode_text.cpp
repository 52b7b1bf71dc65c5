#include "vovodive/process_scanner/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "lib/ascii.h"

namespace vovodive {
namespace {

// The code point at offset, and the offset after it; a malformed sequence counts as a
// non-space character.
std::pair<UChar32, std::size_t> code_point_at(std::string_view text, std::size_t offset) {
  auto index = static_cast<int32_t>(offset);
  UChar32 c = 0;
  U8_NEXT(text.data(), index, static_cast<int32_t>(text.size()), c);
  return {c, static_cast<std::size_t>(index)};
}

bool is_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, next] = code_point_at(text, begin);
    if (!is_space(c)) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t offset = begin; offset < text.size();) {
    const auto [c, next] = code_point_at(text, offset);
    if (!is_space(c)) end = next;
    offset = next;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lower_case(std::string_view text) {
  // For ASCII text the full mapping is the ASCII one; it spares most paths ICU's two conversions.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return ascii::lowered(text);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto [c, next] = code_point_at(text, offset);
    if (c < 0) return false;
    offset = next;
  }
  return true;
}

}  // namespace vovodive
