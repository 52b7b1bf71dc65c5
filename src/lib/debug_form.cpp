#include "lib/debug_form.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace vovodive {
namespace {

// Characters that show nothing, or not themselves, where a text is read: controls, format
// characters (zero-width ones, the bidirectional controls), separators other than the blank
// (the line and paragraph separators among them), surrogates, private-use and unassigned code
// points.
bool shows_itself(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string debug_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t offset = 0; offset < length;) {
    const int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, length, c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0) {
      out += "\xEF\xBF\xBD";  // a malformed sequence reads as U+FFFD
    } else if (!shows_itself(c)) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "\\u{%x}", static_cast<unsigned>(c));
      out += digits;
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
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
