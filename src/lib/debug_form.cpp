#include "lib/debug_form.h"

#include <cstdio>

namespace vovodive {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  const auto escape_code_point = [&out](unsigned code_point) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "\\u{%x}", code_point);
    out += digits;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          escape_code_point(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // U+0080 to U+009F, the second block of control characters.
          escape_code_point(static_cast<unsigned char>(text[i + 1]));
          ++i;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace vovodive
