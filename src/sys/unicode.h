#pragma once
// The Unicode operations that need the character database: ICU's on Linux, the system's own on
// Windows (there is no ICU for the Windows target here).
#include <expected>
#include <string>
#include <string_view>

namespace vovodive::sys {

// The full Unicode lower-case mapping of UTF-8 text (one character may become several); an
// ill-formed sequence becomes U+FFFD.
std::string lower_case(std::string_view text);

// Whether a character shows itself where a text is read: false for controls, format characters
// (zero-width ones, the bidirectional controls), separators other than the blank (the line and
// paragraph separators among them), surrogates, private-use and unassigned code points.
bool shows_itself(char32_t c);

// A domain name with international labels in its ASCII form, as browsers process it (the UTS #46
// nontransitional mapping; label lengths and hyphen placement are not checked), or an error text.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace vovodive::sys
