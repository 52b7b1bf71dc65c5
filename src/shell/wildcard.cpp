/*
 * Compiles a glob into the literal runs between its stars. It matches a subject by pinning the
 * first run at the start and the last at the end, then finding each middle run left to right in
 * between.
 */
#include "shell/wildcard.h"

namespace shell {

WildcardPattern WildcardPattern::compile(std::string_view text) {
  WildcardPattern pattern;
  pattern.runs_.clear();
  std::size_t start = 0;
  // For example, "a*b*c" gives the runs "a", "b" and "c"; "*" gives two empty runs and so matches
  // any subject.
  for (std::size_t star; (star = text.find('*', start)) != std::string_view::npos; start = star + 1)
    pattern.runs_.emplace_back(text.substr(start, star - start));
  pattern.runs_.emplace_back(text.substr(start));
  return pattern;
}

bool WildcardPattern::matches(std::string_view subject) const {
  if (runs_.size() == 1) return subject == runs_.front();
  const std::string& head = runs_.front();
  const std::string& tail = runs_.back();
  // The length check keeps head and tail from overlapping: "ab*ba" must not match "aba".
  if (subject.size() < head.size() + tail.size() || !subject.starts_with(head) || !subject.ends_with(tail))
    return false;
  // Between the fixed ends, taking each middle run at its leftmost place never loses a match.
  std::string_view middle = subject.substr(head.size(), subject.size() - head.size() - tail.size());
  for (std::size_t i = 1; i + 1 < runs_.size(); ++i) {
    const auto at = middle.find(runs_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + runs_[i].size());
  }
  return true;
}

}  // namespace shell
