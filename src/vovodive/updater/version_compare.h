#pragma once
// How the program's version compares with the thresholds that the exam server names.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vovodive {

// The run of ASCII digits that opens the part, possibly empty.
std::string_view leading_digits(std::string_view part);

// Major, minor and patch of a free version text: the leading digits of its first three
// dot-separated parts, each 0 when empty, missing or beyond 64 bits.
std::array<std::uint64_t, 3> parse_version_triple(std::string_view text);

// Whether the current version is older than the minimum the server accepts or, when it names
// none, than the latest one it names.
bool version_blocked(std::string_view current, const std::optional<std::string>& latest,
                     const std::optional<std::string>& min_supported);

}  // namespace vovodive
