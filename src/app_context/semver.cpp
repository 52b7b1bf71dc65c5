/*
 * Parses a version text into SemVer by peeling it from the right: what follows the first '+'
 * becomes build metadata, then what follows the first '-' of the rest becomes the pre-release, and
 * what remains must be three dot-separated decimal numbers. Errors are checked in the order
 * metadata, pre-release, major, minor, patch, and the first failure is the one reported.
 */
#include "app_context/semver.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "util/ascii.h"

namespace vovodive::app_context {
namespace {

// The number must have no sign or leading zero and must fit in 64 bits. For example, "0" and "42"
// pass, "01" fails as a leading zero, and "3.4" or a value past the 64-bit range fails in
// from_chars or stops short of the end.
std::expected<std::uint64_t, std::string> numeric_part(std::string_view part, std::string_view what) {
  if (part.empty()) return std::unexpected("empty " + std::string{what} + " version number");
  if (part.size() > 1 && part.front() == '0')
    return std::unexpected("invalid leading zero in " + std::string{what} + " version number");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc{} || end != part.data() + part.size())
    return std::unexpected("invalid " + std::string{what} + " version number: " + std::string{part});
  return value;
}

// Dot-separated identifiers of ASCII letters, digits and '-'. Numeric identifiers of a
// pre-release are compared as numbers, so they may not have leading zeros; build metadata is
// never compared and may.
enum class Identifiers { pre_release, build_metadata };

// Empty text and empty identifiers both fail, so "alpha." and "a..b" are rejected. In a
// pre-release, "01" fails but "0a" passes because it is not all digits.
bool valid_identifiers(std::string_view text, Identifiers kind) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](unsigned char c) {
          return std::isalnum(c) || c == '-';
        }))
      return false;
    const bool numeric = std::all_of(id.begin(), id.end(), ascii::is_digit);
    if (kind == Identifiers::pre_release && numeric && id.size() > 1 && id.front() == '0')
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer version;
  // Only the first '+' splits; a later '+' lands in the metadata and fails its character check.
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build_metadata = std::string{text.substr(plus + 1)};
    if (!valid_identifiers(version.build_metadata, Identifiers::build_metadata)) return std::unexpected("invalid build metadata");
    text = text.substr(0, plus);
  }
  // This search runs only after the metadata is cut off, so "1.0.0+a-b" keeps "a-b" as metadata. A
  // second '-' stays inside the pre-release, as in "alpha-1".
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string{text.substr(dash + 1)};
    if (!valid_identifiers(version.pre_release, Identifiers::pre_release)) return std::unexpected("invalid pre-release");
    text = text.substr(0, dash);
  }
  std::size_t first = text.find('.');
  std::size_t second = first == text.npos ? text.npos : text.find('.', first + 1);
  if (second == text.npos) return std::unexpected("expected major.minor.patch, found " + std::string{text});
  auto major = numeric_part(text.substr(0, first), "major");
  auto minor = numeric_part(text.substr(first + 1, second - first - 1), "minor");
  auto patch = numeric_part(text.substr(second + 1), "patch");
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace vovodive::app_context
