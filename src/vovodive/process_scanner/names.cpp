/*
 * Matches process image paths against name tables. Each path is lower-cased, trimmed and split on
 * both slash kinds, which yields bundle stems and then the executable name as candidates.
 * match_names looks for table entries as whole words inside each candidate in turn.
 * examine_processes lowers each path once and keeps the lowered path and the candidates together
 * for reuse by both tables.
 */
#include "vovodive/process_scanner/names.h"

#include <algorithm>

#include "util/ascii.h"
#include "vovodive/process_scanner/unicode_text.h"

namespace vovodive {
namespace {

constexpr std::string_view bundle_suffix = ".app";
constexpr std::string_view executable_suffix = ".exe";

// ASCII only: any other byte, including each byte of a non-ASCII letter, ends a word.
bool is_word_byte(char c) { return ascii::is_alpha(c) || ascii::is_digit(c); }

// The entry must sit at position at, with an end or a non-word byte on each side. For example,
// "obs" matches in "obs-studio", where a hyphen follows, but not in "obsidian".
bool word_at(std::string_view candidate, std::string_view entry, std::size_t at) {
  if (candidate.compare(at, entry.size(), entry) != 0) return false;
  if (at > 0 && is_word_byte(candidate[at - 1])) return false;
  const std::size_t after = at + entry.size();
  return after == candidate.size() || !is_word_byte(candidate[after]);
}

bool contains_word(std::string_view candidate, std::string_view entry) {
  // An empty entry never matches, and an entry longer than the candidate is rejected before any
  // position is tried.
  if (entry.empty() || entry.size() > candidate.size()) return false;
  for (std::size_t at = 0; at + entry.size() <= candidate.size(); ++at)
    if (word_at(candidate, entry, at)) return true;
  return false;
}

// The candidate names of a path already lower-cased. Trimming after lower-casing gives what trimming
// before it would: white space has no case mapping, and it ends a word for the context-dependent
// mappings (the final sigma) just as the text's ends do.
std::vector<std::string> names_of_lowered_path(std::string_view lowered_path) {
  const std::vector<std::string> pieces = split_path_components(trim_white_space(lowered_path));
  std::vector<std::string> names;
  // Each component longer than ".app" that ends with it adds its stem, outermost first; a bare
  // ".app" adds nothing.
  for (const std::string& piece : pieces)
    if (piece.size() > bundle_suffix.size() && piece.ends_with(bundle_suffix))
      names.push_back(piece.substr(0, piece.size() - bundle_suffix.size()));
  // An empty or all-separator path has no executable component.
  if (pieces.empty()) return names;

  std::string executable = pieces.back();
  if (executable.ends_with(executable_suffix)) {
    // A component that is only ".exe" gives no executable name; for example, "zoom.exe" becomes
    // "zoom".
    if (executable == executable_suffix) return names;
    executable.resize(executable.size() - executable_suffix.size());
  }
  // Skipped when it equals a bundle stem, so "/applications/slack.app/contents/macos/slack" yields
  // "slack" only once.
  if (std::find(names.begin(), names.end(), executable) == names.end())
    names.push_back(std::move(executable));
  return names;
}

}  // namespace

std::vector<std::string> split_path_components(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The <= makes the text after the last separator a piece too. For example, "/a//b" yields "a"
  // and "b", with the empty pieces dropped, and stops once start reaches 6.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> candidate_names(std::string_view image_path) {
  return names_of_lowered_path(lower_case(image_path));
}

std::optional<std::string> match_names(std::span<const std::string> candidates,
                                       std::span<const std::string_view> table) {
  // Candidates are the outer loop, so the first candidate holding any entry decides, and table
  // order matters only within that candidate.
  for (const std::string& candidate : candidates)
    for (const std::string_view entry : table)
      if (contains_word(candidate, entry)) return std::string(entry);
  return std::nullopt;
}

std::optional<std::string> forbidden_name_match(const sys::ProcessEntry& entry) {
  return match_names(candidate_names(entry.image_path), FORBIDDEN_APP_NAMES);
}

std::optional<std::string> capture_tool_match(const sys::ProcessEntry& entry) {
  return match_names(candidate_names(entry.image_path), CAPTURE_TOOL_NAMES);
}

std::vector<ExaminedProcess> examine_processes(std::span<const sys::ProcessEntry> processes) {
  std::vector<ExaminedProcess> examined;
  examined.reserve(processes.size());
  for (const sys::ProcessEntry& entry : processes) {
    // Lowered once here and reused for the names, whereas candidate_names lowers the path again on
    // each call.
    std::string lowered = lower_case(entry.image_path);
    std::vector<std::string> names = names_of_lowered_path(lowered);
    examined.push_back({entry, std::move(lowered), std::move(names)});
  }
  return examined;
}

}  // namespace vovodive
