// The wildcard patterns against a plain reference: the input is a pattern and a subject split at
// the first NUL byte.
#include <vector>

#include "fuzz_check.h"
#include "shell/wildcard.h"

namespace {

// Whether pattern matches subject, "*" standing for any run: the textbook table of prefixes.
bool reference_match(std::string_view pattern, std::string_view subject) {
  std::vector<bool> row(subject.size() + 1, false);
  row[0] = true;
  for (char p : pattern) {
    std::vector<bool> next(subject.size() + 1, false);
    for (std::size_t j = 0; j <= subject.size(); ++j)
      next[j] = p == '*' ? row[j] || (j > 0 && next[j - 1]) : j > 0 && row[j - 1] && subject[j - 1] == p;
    row = std::move(next);
  }
  return row[subject.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, split);
  const std::string_view subject = input.substr(split + 1);
  fuzz::check(shell::WildcardPattern::compile(pattern).matches(subject) == reference_match(pattern, subject),
              "the pattern matches exactly where the reference does");
  return 0;
}
