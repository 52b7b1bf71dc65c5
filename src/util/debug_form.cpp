/*
 * Turns UTF-8 text into a one-line debug form. debug_escaped reads it one code point at a time
 * with sys::next_utf8, and debug_quoted puts double quotes around that result.
 */
#include "util/debug_form.h"

#include <cstdio>

#include "sys/unicode.h"
#include "sys/utf16.h"

namespace vovodive {

std::string debug_escaped(std::string_view text) {
  std::string out;
  // Most characters are copied byte for byte, so the input size is a lower bound; escapes only add
  // to it.
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t start = offset;
    const sys::Utf8Step step = sys::next_utf8(text, offset);
    offset = step.next;
    if (!step.code_point) {
      out += "\xEF\xBF\xBD";  // a malformed sequence reads as U+FFFD
      continue;
    }
    const char32_t c = *step.code_point;
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (!sys::shows_itself(c)) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "\\u{%x}", static_cast<unsigned>(c));
      out += digits;
    } else {
      out.append(text.substr(start, offset - start));
    }
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  out += debug_escaped(text);
  out += '"';
  return out;
}

}  // namespace vovodive
