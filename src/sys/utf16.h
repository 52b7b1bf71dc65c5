#pragma once
// Text and buffer mechanics of the Windows layer, kept portable so that they are tested
// everywhere.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vovodive::sys {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// One step through UTF-8: the code point at offset, none for an ill-formed sequence, and the
// offset after it. An ill-formed sequence spans its longest prefix that could still have begun a
// well-formed one (at least one byte), as Unicode counts them for replacement.
struct Utf8Step {
  std::optional<char32_t> code_point;
  std::size_t next = 0;
};
Utf8Step next_utf8(std::string_view text, std::size_t offset);

// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// Calls fill(buffer) with a buffer that doubles, from initial_size, while fill answers that it
// used the whole buffer (the system's sign that the text was cut), up to max_size. fill returns
// the count of units written or an error text.
std::expected<std::u16string, std::string> fill_growing_buffer(
    const std::function<std::expected<std::size_t, std::string>(std::u16string& buffer)>& fill,
    std::size_t initial_size = 260, std::size_t max_size = 32768);

}  // namespace vovodive::sys
