/*
 * Converts between UTF-8 and UTF-16, turning each ill-formed sequence or unpaired surrogate into
 * U+FFFD, and retries a system call with a doubling buffer until its text fits. next_utf8 is the
 * one decoding step that utf16_from_utf8 loops over, so both follow its replacement rules.
 */
#include "sys/utf16.h"

namespace vovodive::sys {
namespace {

// Expects a code point no higher than U+10FFFF; each branch writes the lead byte's marker bits,
// then six payload bits per continuation byte.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

// offset must be below text.size(), since the lead byte is read without a check.
Utf8Step next_utf8(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(offset);
  if (lead < 0x80) return {lead, offset + 1};
  // The number of continuation bytes, and the range of the first of them (which rules out
  // overlong forms, surrogates and code points above U+10FFFF).
  std::size_t count = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF can begin no sequence, so each one is a one-byte
    // ill-formed step.
    return {std::nullopt, offset + 1};
  }
  // Keeps the lead's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three continuation
  // bytes.
  char32_t c = lead & (0x3F >> count);
  std::size_t i = offset + 1;
  for (std::size_t k = 0; k < count; ++k, ++i) {
    // The offending byte is not consumed, so it begins the next step; e.g. E2 82 41 yields one
    // ill-formed step over E2 82, then 'A'.
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {std::nullopt, i};
    c = (c << 6) | (byte(i) & 0x3F);
    // Only the first continuation byte has the narrowed range; later ones take the full 0x80 to
    // 0xBF.
    low = 0x80;
    high = 0xBF;
  }
  return {c, i};
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto [c, next] = next_utf8(text, offset);
    const char32_t code_point = c.value_or(0xFFFD);
    if (code_point >= 0x10000) {
      // Example: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code_point);
    }
    offset = next;
  }
  return out;
}

std::expected<std::u16string, std::string> fill_growing_buffer(
    const std::function<std::expected<std::size_t, std::string>(std::u16string& buffer)>& fill,
    std::size_t initial_size, std::size_t max_size) {
  for (std::size_t size = initial_size; size <= max_size; size *= 2) {
    std::u16string buffer(size, u'\0');
    auto written = fill(buffer);
    if (!written) return std::unexpected(written.error());
    // A count equal to the size is taken as a cut text, so the loop tries twice the buffer; with
    // the defaults the sizes tried are 260, 520 and so on up to 16640, since 33280 exceeds
    // max_size.
    if (*written < size) {
      buffer.resize(*written);
      return buffer;
    }
  }
  return std::unexpected("the text is longer than " + std::to_string(max_size) + " characters");
}

}  // namespace vovodive::sys
