/*
 * Percent-encodes the bytes of a chosen set into an output string, and decodes "%XX" escapes back
 * into bytes. append_encoded asks in_set about each byte. In every set, in_set encodes the bytes
 * outside 0x20..0x7E, and then it adds that set's punctuation. No set holds '%', so existing
 * escapes pass through unchanged. percent_decode turns each well-formed escape into one byte and
 * copies everything else as it is, including a stray '%'.
 */
#include "util/url_encoding.h"

#include <string_view>

#include "util/ascii.h"

namespace vovodive::url::encoding {
namespace {

bool in_set(unsigned char c, EncodeSet set) {
  // Controls, DEL and every byte from 0x80 up are encoded in every set; e.g. byte 0xC3 is written
  // as %C3.
  if (c < 0x20 || c > 0x7E) return true;
  auto among = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return among(" \"<>`");
    case EncodeSet::query: return among(" \"#<>");
    case EncodeSet::special_query: return among(" \"#<>'");
    case EncodeSet::path: return among(" \"#<>?`{}");
    case EncodeSet::userinfo: return among(" \"#<>?`{}/:;=@[\\]^|");
  }
  // Reached only for a value outside the enumeration, which is then encoded.
  return true;
}

}  // namespace

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      // The high nibble comes first, then the low one, in upper-case hex: 0x7F gives '%', '7',
      // 'F'.
      out += digits[c >> 4];
      out += digits[c & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' counts as an escape only when two hex digits follow it; "%4" at the end or "%zz" is
    // copied literally.
    const bool escaped = text[i] == '%' && i + 2 < text.size() && ascii::hex_digit(text[i + 1]) >= 0 &&
                         ascii::hex_digit(text[i + 2]) >= 0;
    if (escaped) {
      out += static_cast<char>(ascii::hex_digit(text[i + 1]) * 16 + ascii::hex_digit(text[i + 2]));
      // Skips the two digits just consumed; the loop's ++i then moves past them.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vovodive::url::encoding
