/*
 * Reduces version texts to numeric triples and compares them element by element to decide whether
 * the running version is below the server's threshold.
 */
#include "vovodive/updater/version_compare.h"

#include <charconv>

#include "util/ascii.h"

namespace vovodive {

std::string_view leading_digits(std::string_view part) {
  std::size_t end = 0;
  while (end < part.size() && ascii::is_digit(part[end])) ++end;
  return part.substr(0, end);
}

std::array<std::uint64_t, 3> parse_version_triple(std::string_view text) {
  std::array<std::uint64_t, 3> triple{};
  std::size_t start = 0;
  // start may equal the size so that a trailing dot still gives an empty part (0). Past the last
  // dot, start becomes size+1 and the remaining slots stay 0. For example, "1.2" gives {1,2,0} and
  // "1.2rc3.x" gives {1,2,0}.
  for (std::size_t index = 0; index < triple.size() && start <= text.size(); ++index) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    const std::string_view digits = leading_digits(text.substr(start, dot - start));
    std::uint64_t value = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    triple[index] = read.ec == std::errc{} ? value : 0;  // empty or too large: 0
    start = dot + 1;
  }
  return triple;
}

bool version_blocked(std::string_view current, const std::optional<std::string>& latest,
                     const std::optional<std::string>& min_supported) {
  // min_supported wins whenever present, even when latest is also set.
  const std::optional<std::string>& threshold = min_supported ? min_supported : latest;
  if (!threshold) return false;
  // std::array compares numerically, element by element, so 1.10.0 is newer than 1.9.9, unlike a
  // text comparison.
  return parse_version_triple(current) < parse_version_triple(*threshold);
}

}  // namespace vovodive
