#pragma once
// Glob patterns over labels and URL parts: "*" stands for any run of characters (also none),
// every other character stands for itself.
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class WildcardPattern {
 public:
  static WildcardPattern compile(std::string_view text);
  bool matches(std::string_view subject) const;

 private:
  // The literal runs between the stars; one run means the pattern holds no star.
  std::vector<std::string> runs_{""};
};

}  // namespace shell
